// Shared libraries opened while the program runs, with the dynamic loader's
// dlopen and dlsym.
#include <dlfcn.h>

#include "platform/dynlib.h"

namespace platform {

base::Result<Library> OpenLibrary(std::initializer_list<const char*> names) {
  std::string reason;
  for (const char* name : names) {
    // Bound at once, so that a library missing a symbol fails here and not mid-request.
    if (void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) return lib;
    if (reason.empty()) {
      const char* why = ::dlerror();
      reason = why ? why : "not found";
    }
  }
  std::string first = names.size() > 0 ? *names.begin() : "a library";
  return base::Fail("could not load " + first + ": " + reason);
}

base::Result<void*> LibrarySymbol(Library lib, const char* symbol) {
  ::dlerror();
  void* p = ::dlsym(lib, symbol);
  if (p == nullptr) return base::Fail(std::string(symbol) + " is missing from the loaded library");
  return p;
}

}  // namespace platform
