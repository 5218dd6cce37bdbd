// File-system primitives on Windows, with UTF-16 paths. Files are opened with
// sharing for read, write and delete, as POSIX programs expect; bytes are
// written as given (no text-mode translation). Every error names the
// operation and the path, and a missing file or folder carries
// base::ErrNotExist.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

base::Error sysError(const std::string& op, const std::string& path, DWORD err) {
  std::string msg = op + " " + path + ": " + SystemMessage(err);
  // A share that cannot be reached is no missing file: a file there may well
  // exist, and must not be planned as new.
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME) {
    return base::WithIdentity(base::ErrNotExist, std::move(msg));
  }
  if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
    return base::WithIdentity(ErrInUse, std::move(msg));
  }
  return base::New(std::move(msg));
}

// Like sysError for opening a file to read it or renaming one: there a denied
// access is most often another program's brief hold (a scanner opening a
// fresh file, a file open without delete sharing), worth a retry.
base::Error heldError(const std::string& op, const std::string& path, DWORD err) {
  if (err == ERROR_ACCESS_DENIED) {
    return base::WithIdentity(ErrInUse, op + " " + path + ": " + SystemMessage(err));
  }
  return sysError(op, path, err);
}

// FILETIME counts 100 ns steps from 1601; ours count nanoseconds from 1970.
int64_t epochNanos(const FILETIME& ft) {
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  return (ticks - 116444736000000000LL) * 100;
}

FileInfo infoOf(const BY_HANDLE_FILE_INFORMATION& bi, bool reparse) {
  FileInfo info;
  if (reparse) {
    info.type = FileType::Symlink;
  } else if (bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.type = FileType::Directory;
  } else {
    info.type = FileType::Regular;
  }
  // The read-only attribute is all Windows keeps of the permission bits.
  if (info.type == FileType::Directory) {
    info.mode = 0777;
  } else {
    info.mode = (bi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  }
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow);
  info.device = bi.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(bi.nFileIndexHigh) << 32) | bi.nFileIndexLow;
  info.mtimeNanos = epochNanos(bi.ftLastWriteTime);
  info.links = bi.nNumberOfLinks;
  return info;
}

base::Error notRegular(const std::string& path) {
  return base::WithIdentity(ErrNotRegular, "not a regular file: " + path);
}

// Opens path for its attributes: following links, or the link itself.
HANDLE openForInfo(const std::string& path, bool followLinks, DWORD access) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open too
  if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(LongPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

base::Result<FileInfo> infoOfHandle(HANDLE h, const std::string& op, const std::string& path,
                                    bool checkLink) {
  BY_HANDLE_FILE_INFORMATION bi{};
  if (!GetFileInformationByHandle(h, &bi)) return base::Fail(sysError(op, path, GetLastError()));
  bool link = false;
  if (checkLink && (bi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
      link =
          tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
    }
  }
  FileInfo info = infoOf(bi, link);
  if (!link && info.type == FileType::Regular && GetFileType(h) != FILE_TYPE_DISK) {
    info.type = FileType::Other;
  }
  return info;
}

}  // namespace

namespace sysfs {

base::Result<std::pair<std::string, FileInfo>> readFileInfo(const std::string& path) {
  HANDLE h = openForInfo(path, true, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(heldError("open", path, GetLastError()));
  auto info = infoOfHandle(h, "stat", path, false);
  if (!info) {
    CloseHandle(h);
    return base::Fail(info.error());
  }
  // A folder, a pipe or a device is refused before any read that could wait.
  if (info->type != FileType::Regular) {
    CloseHandle(h);
    return base::Fail(notRegular(path));
  }
  std::string data;
  if (info->size > 0) data.reserve(static_cast<size_t>(info->size));
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      const DWORD err = GetLastError();
      CloseHandle(h);
      return base::Fail(sysError("read", path, err));
    }
    if (n == 0) break;
    data.append(buf, n);
  }
  CloseHandle(h);
  return std::make_pair(std::move(data), *info);
}

base::Result<FileInfo> statPath(const std::string& path, bool followLinks) {
  const char* op = followLinks ? "stat" : "lstat";
  HANDLE h = openForInfo(path, followLinks, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(sysError(op, path, GetLastError()));
  auto info = infoOfHandle(h, op, path, !followLinks);
  CloseHandle(h);
  return info;
}

base::Result<std::string> resolveLinks(const std::string& path) {
  HANDLE h = openForInfo(path, true, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(sysError("resolve", path, GetLastError()));
  std::wstring buf(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (n == 0) return base::Fail(sysError("resolve", path, err));
  buf.resize(n);
  // The system answers in its long form: "\\?\C:\..." or "\\?\UNC\server\...".
  std::wstring_view v = buf;
  if (v.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + Narrow(v.substr(8));
  if (v.starts_with(L"\\\\?\\")) return Narrow(v.substr(4));
  return Narrow(v);
}

// A link's own text is not asked for on Windows: a link whose target is
// missing is refused there, as the resolution fails.
base::Result<std::string> readLink(const std::string& path) {
  return base::Fail(sysError("readlink", path, ERROR_NOT_SUPPORTED));
}

bool isDirectory(const std::string& path) {
  const DWORD a = GetFileAttributesW(LongPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

base::Status mkdirAll(const std::string& path, uint32_t) {
  const DWORD a = GetFileAttributesW(LongPath(path).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return {};
    return base::Fail(sysError("mkdir", path, ERROR_DIRECTORY));
  }
  const std::string parent = DirName(path);
  if (parent != path && parent != ".") {
    if (auto s = mkdirAll(parent, 0); !s) return s;
  }
  if (!CreateDirectoryW(LongPath(path).c_str(), nullptr)) {
    const DWORD err = GetLastError();
    // Someone else may have made it meanwhile; a folder is all we need.
    if (err == ERROR_ALREADY_EXISTS && isDirectory(path)) return {};
    return base::Fail(sysError("mkdir", path, err));
  }
  return {};
}

DWORD attributesFor(uint32_t mode) {
  return (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

// Gives the file an access list of its own that lets in only the user this
// process runs as: the Windows form of bits that leave out group and others.
// A file outside the profile (CODEX_HOME=C:\codex) would otherwise take its
// folder's list, which often lets every local user read it.
base::Status restrictToOwner(HANDLE h, const std::string& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return base::Fail(sysError("chmod", path, GetLastError()));
  }
  DWORD n = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &n);
  std::vector<unsigned char> user(n == 0 ? 1 : n);
  const bool got = GetTokenInformation(token, TokenUser, user.data(), n, &n) != 0;
  const DWORD tokenErr = GetLastError();
  CloseHandle(token);
  if (!got) return base::Fail(sysError("chmod", path, tokenErr));
  EXPLICIT_ACCESS_W access{};
  access.grfAccessPermissions = FILE_ALL_ACCESS;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  access.Trustee.ptstrName =
      static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  PACL acl = nullptr;
  DWORD rc = SetEntriesInAclW(1, &access, nullptr, &acl);
  if (rc == ERROR_SUCCESS) {
    rc = SetSecurityInfo(h, SE_FILE_OBJECT,
                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                         nullptr, acl, nullptr);
    LocalFree(acl);
  }
  if (rc != ERROR_SUCCESS) return base::Fail(sysError("chmod", path, rc));
  return {};
}

class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~WindowsFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }

  const std::string& path() const override { return path_; }

  base::Status append(std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 30));
      DWORD n = 0;
      if (!WriteFile(h_, data.data() + done, chunk, &n, nullptr)) {
        return base::Fail(sysError("write", path_, GetLastError()));
      }
      done += n;
    }
    return {};
  }

  // Windows offers no copy into an open handle, so the file passes through a
  // fixed buffer: never more than 64 KiB of it in our memory.
  base::Status appendFrom(const std::string& from) override {
    HANDLE in = CreateFileW(LongPath(from).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return base::Fail(sysError("open", from, GetLastError()));
    std::vector<char> buf(65536);
    base::Status result;
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
        result = base::Fail(sysError("read", from, GetLastError()));
        break;
      }
      if (n == 0) break;
      result = append(std::string_view(buf.data(), n));
      if (!result) break;
    }
    CloseHandle(in);
    return result;
  }

  base::Status setMode(uint32_t mode) override {
    if ((mode & 077) == 0) {
      if (auto s = restrictToOwner(h_, path_); !s) return s;
    }
    FILE_BASIC_INFO bi{};
    if (!GetFileInformationByHandleEx(h_, FileBasicInfo, &bi, sizeof bi)) {
      return base::Fail(sysError("chmod", path_, GetLastError()));
    }
    DWORD attrs =
        bi.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    if ((mode & 0222) == 0) attrs |= FILE_ATTRIBUTE_READONLY;
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    if (attrs == bi.FileAttributes) return {};
    bi.FileAttributes = attrs;
    if (!SetFileInformationByHandle(h_, FileBasicInfo, &bi, sizeof bi)) {
      return base::Fail(sysError("chmod", path_, GetLastError()));
    }
    return {};
  }

  base::Status sync() override {
    if (!FlushFileBuffers(h_)) return base::Fail(sysError("sync", path_, GetLastError()));
    return {};
  }

  base::Status close() override {
    if (h_ == INVALID_HANDLE_VALUE) return {};
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) return base::Fail(sysError("close", path_, GetLastError()));
    return {};
  }

 private:
  HANDLE h_;
  std::string path_;
};

base::Result<FilePtr> createExclusive(const std::string& path, uint32_t mode) {
  HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC,
                         kShareAll, nullptr, CREATE_NEW, attributesFor(mode), nullptr);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(sysError("open", path, GetLastError()));
  if ((mode & 077) == 0) {
    if (auto s = restrictToOwner(h, path); !s) {
      CloseHandle(h);
      DeleteFileW(LongPath(path).c_str());
      return base::Fail(s.error());
    }
  }
  return FilePtr(new WindowsFile(h, path));
}

base::Result<FilePtr> createTemp(const std::string& dir, const std::string& prefix) {
  static std::atomic<uint64_t> counter{0};
  const std::string base = dir.empty() ? "." : dir;
  std::string path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    uint64_t x = static_cast<uint64_t>(now.QuadPart) ^
                 (GetCurrentProcessId() * 0x9e3779b97f4a7c15ULL) ^
                 (++counter * 0xbf58476d1ce4e5b9ULL);
    std::string suffix;
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i) {
      suffix += kDigits[x % 36];
      x /= 36;
    }
    path = JoinPath({base, prefix + suffix});
    HANDLE h = CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC,
                           kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return FilePtr(new WindowsFile(h, path));
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      return base::Fail(sysError("open", path, err));
    }
  }
  return base::Fail(sysError("open", path, ERROR_FILE_EXISTS));
}

namespace {

// Gives the staged file what the file it replaces carries besides its bytes,
// which a rename onto it would otherwise drop: its creation time, its access
// list (the user's own entries, and whether it shuts out its folder's) and
// its hidden, system, archive and not-indexed attributes. Nothing to do for a
// new file; a step the system refuses leaves the staged file as it was.
void keepIdentity(const std::wstring& target, const std::wstring& staged) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) return;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
  HANDLE h = CreateFileW(staged.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    SetFileTime(h, &data.ftCreationTime, nullptr, nullptr);
    CloseHandle(h);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    const SECURITY_INFORMATION info =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::wstring name = staged;
    SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, info, nullptr, nullptr, dacl, nullptr);
    LocalFree(sd);
  }
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD now = GetFileAttributesW(staged.c_str());
  if (now != INVALID_FILE_ATTRIBUTES) {
    DWORD attrs = (now & ~kKept & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) |
                  (data.dwFileAttributes & kKept);
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    // Set even when the staged file shows them already: a system may show
    // our dot-named temporary as hidden by its name alone, which the rename
    // to the target's name would drop.
    SetFileAttributesW(staged.c_str(), attrs);
  }
}

}  // namespace

// The target is replaced in one step. A target that another program holds
// open fails here and the staged file stays for the caller to remove (unlike
// ReplaceFileW, which can leave a stray file of its own behind).
base::Status rename(const std::string& from, const std::string& to) {
  keepIdentity(LongPath(to), LongPath(from));
  if (!MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return base::Fail(heldError("rename", from + " " + to, GetLastError()));
  }
  return {};
}

base::Status moveNoReplace(const std::string& from, const std::string& to) {
  if (!MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return base::Fail(heldError("rename", from + " " + to, GetLastError()));
  }
  return {};
}

base::Status remove(const std::string& path) {
  const std::wstring w = LongPath(path);
  if (DeleteFileW(w.c_str())) return {};
  DWORD err = GetLastError();
  if (err == ERROR_ACCESS_DENIED) {
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
      // An empty folder goes too, as on POSIX.
      if (RemoveDirectoryW(w.c_str())) return {};
      err = GetLastError();
    } else if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY)) {
      // POSIX removes a read-only file from a writable folder; so do we.
      SetFileAttributesW(w.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      if (DeleteFileW(w.c_str())) return {};
      err = GetLastError();
      SetFileAttributesW(w.c_str(), a);
    }
  }
  return base::Fail(sysError("remove", path, err));
}

base::Result<std::vector<std::string>> listDir(const std::string& dir) {
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(LongPath(JoinPath({dir, "*"})).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND && isDirectory(dir)) return std::vector<std::string>{};
    return base::Fail(sysError("open", dir, err));
  }
  std::vector<std::string> names;
  do {
    std::string name = Narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

base::Result<bool> sameContent(const std::string& a, const std::string& b) {
  HANDLE ha = openForInfo(a, true, GENERIC_READ);
  if (ha == INVALID_HANDLE_VALUE) return base::Fail(heldError("open", a, GetLastError()));
  HANDLE hb = openForInfo(b, true, GENERIC_READ);
  if (hb == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    CloseHandle(ha);
    return base::Fail(heldError("open", b, err));
  }
  auto done = [&](base::Result<bool> r) {
    CloseHandle(ha);
    CloseHandle(hb);
    return r;
  };
  auto ia = infoOfHandle(ha, "stat", a, false);
  if (!ia) return done(base::Fail(ia.error()));
  auto ib = infoOfHandle(hb, "stat", b, false);
  if (!ib) return done(base::Fail(ib.error()));
  if (ia->type != FileType::Regular) return done(base::Fail(notRegular(a)));
  if (ib->type != FileType::Regular) return done(base::Fail(notRegular(b)));
  if (ia->size != ib->size) return done(false);
  // Reads exactly n bytes unless the file ends first; false on a read error.
  auto readFull = [](HANDLE h, char* buf, DWORD n, DWORD& got) {
    got = 0;
    while (got < n) {
      DWORD r = 0;
      if (!ReadFile(h, buf + got, n - got, &r, nullptr)) return false;
      if (r == 0) break;
      got += r;
    }
    return true;
  };
  std::vector<char> bufA(65536), bufB(65536);
  for (;;) {
    DWORD na = 0, nb = 0;
    if (!readFull(ha, bufA.data(), static_cast<DWORD>(bufA.size()), na)) {
      return done(base::Fail(sysError("read", a, GetLastError())));
    }
    if (!readFull(hb, bufB.data(), static_cast<DWORD>(bufB.size()), nb)) {
      return done(base::Fail(sysError("read", b, GetLastError())));
    }
    if (na != nb || std::memcmp(bufA.data(), bufB.data(), na) != 0) return done(false);
    if (na == 0) return done(true);
  }
}

base::Result<FileInfo> stat(const std::string& path) { return statPath(path, true); }

base::Result<FileInfo> lstat(const std::string& path) { return statPath(path, false); }

}  // namespace sysfs

}  // namespace platform
