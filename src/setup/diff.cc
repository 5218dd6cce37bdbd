// The edit script comes from the Debian-packaged diff template library (its
// O(NP) shortest edit script); the hunks are laid out here, byte for byte as
// "diff -u" lays them out.
#include "setup/diff.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace setup {
namespace {

constexpr size_t kContext = 3;

constexpr char kSame = ' ';
constexpr char kOld = '-';
constexpr char kNew = '+';

// Splits text into lines, each with its line end when it has one.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A lower bound of the steps the library's match of a and b records: with P
// the lines it takes out of the shorter side and D the difference in length,
// (P + 1) * (D + P + 1). P is at least the count of the shorter side's lines
// that the longer side does not hold as often.
size_t matchSteps(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  const auto& shorter = a.size() <= b.size() ? a : b;
  const auto& longer = a.size() <= b.size() ? b : a;
  std::unordered_map<std::string_view, ptrdiff_t> held;
  held.reserve(longer.size());
  for (std::string_view line : longer) ++held[line];
  size_t out = 0;
  for (std::string_view line : shorter) {
    if (--held[line] < 0) ++out;
  }
  return (out + 1) * (longer.size() - shorter.size() + out + 1);
}

// Appends the edit script of a and b (one of kSame, kOld, kNew per step) to
// ops: the shared start and end set aside, the middle matched by the library
// unless it is too large, and within every run of changes the old lines put
// before the new ones, as "diff -u" shows them.
void editScript(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                std::vector<char>& ops) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  ops.assign(head, kSame);
  const std::vector<std::string_view> midA(a.begin() + static_cast<std::ptrdiff_t>(head),
                                           a.end() - static_cast<std::ptrdiff_t>(tail));
  const std::vector<std::string_view> midB(b.begin() + static_cast<std::ptrdiff_t>(head),
                                           b.end() - static_cast<std::ptrdiff_t>(tail));
  if (midA.empty() || midB.empty() || matchSteps(midA, midB) > kDiffMatchSteps) {
    ops.insert(ops.end(), midA.size(), kOld);
    ops.insert(ops.end(), midB.size(), kNew);
  } else {
    dtl::Diff<std::string_view> d(midA, midB);
    d.compose();
    for (const auto& step : d.getSes().getSequence()) {
      switch (step.second.type) {
        case dtl::SES_DELETE:
          ops.push_back(kOld);
          break;
        case dtl::SES_ADD:
          ops.push_back(kNew);
          break;
        default:
          ops.push_back(kSame);
          break;
      }
    }
  }
  ops.insert(ops.end(), tail, kSame);
  // Old lines first within each run of changes.
  for (size_t i = 0; i < ops.size();) {
    if (ops[i] == kSame) {
      ++i;
      continue;
    }
    size_t end = i, taken = 0;
    for (; end < ops.size() && ops[end] != kSame; ++end) taken += ops[end] == kOld ? 1 : 0;
    std::fill(ops.begin() + static_cast<std::ptrdiff_t>(i),
              ops.begin() + static_cast<std::ptrdiff_t>(i + taken), kOld);
    std::fill(ops.begin() + static_cast<std::ptrdiff_t>(i + taken),
              ops.begin() + static_cast<std::ptrdiff_t>(end), kNew);
    i = end;
  }
}

// A hunk's range of one file: "start,count", "start" alone for one line, and
// the line before the hunk for an empty range.
std::string range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start);
  if (count == 0) return std::to_string(start - 1) + ",0";
  return std::to_string(start) + "," + std::to_string(count);
}

void appendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string unifiedDiff(const std::string& path, const std::optional<std::string>& before,
                        const std::string& after) {
  if (before && *before == after) return "";
  const std::vector<std::string_view> a = splitLines(before ? std::string_view(*before) : "");
  const std::vector<std::string_view> b = splitLines(after);
  std::vector<char> ops;
  editScript(a, b, ops);

  std::string out = "--- " + path + "\n+++ " + path + "\n";
  // Walk the script once; a hunk runs from three steps before a change to
  // three steps after the last change that is at most six same lines from
  // the one before it.
  size_t oldLine = 0, newLine = 0;  // lines of each file before step i
  size_t i = 0;
  while (true) {
    size_t change = i;
    while (change < ops.size() && ops[change] == kSame) ++change;
    if (change == ops.size()) break;
    const size_t start = change - std::min(kContext, change - i);
    for (size_t k = i; k < start; ++k) ++oldLine, ++newLine;
    size_t end = change;  // one past the last change of the hunk
    while (true) {
      while (end < ops.size() && ops[end] != kSame) ++end;
      size_t next = end;
      while (next < ops.size() && ops[next] == kSame) ++next;
      if (next == ops.size() || next - end > 2 * kContext) break;
      end = next;
    }
    const size_t stop = std::min(ops.size(), end + kContext);
    size_t oldCount = 0, newCount = 0;
    for (size_t k = start; k < stop; ++k) {
      if (ops[k] != kNew) ++oldCount;
      if (ops[k] != kOld) ++newCount;
    }
    out += "@@ -" + range(oldLine + 1, oldCount) + " +" + range(newLine + 1, newCount) + " @@\n";
    for (size_t k = start; k < stop; ++k) {
      if (ops[k] == kNew) {
        appendLine(out, kNew, b[newLine++]);
      } else if (ops[k] == kOld) {
        appendLine(out, kOld, a[oldLine++]);
      } else {
        appendLine(out, kSame, a[oldLine++]);
        ++newLine;
      }
    }
    i = stop;
  }
  return out;
}

}  // namespace setup
