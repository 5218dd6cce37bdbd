// simdjson from its shared library, opened on the first catalog decode: the
// library brings the shared C++ runtime with it, which would otherwise be
// mapped and relocated at every start. The parser's own code is in the header;
// the library gives the kernels for the processor, which the header reaches
// through one function only. This file defines that function in the
// library's place, as a call into the loaded library; a use of any other
// library function would fail the link, not the run.
#include <simdjson.h>

#include <initializer_list>

#include "catalog/simdjson_load.h"
#include "platform/dynlib.h"

// The library's soname goes with its version; the header must be its own.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0,
              "libsimdjson.so.14 is simdjson 3.0; name the library of this header");

namespace catalog {
namespace {

constexpr std::initializer_list<const char*> kNames = {"libsimdjson.so.14"};

using ActiveImplementation = simdjson::internal::atomic_ptr<const simdjson::implementation>& (*)();

base::Result<ActiveImplementation> load() {
  auto lib = platform::OpenLibrary(kNames);
  if (!lib) return base::Fail(lib.error());
  auto p = platform::LibrarySymbol(*lib, "_ZN8simdjson25get_active_implementationEv");
  if (!p)
    return base::Fail(base::Wrap(std::string("could not load ") + *kNames.begin(), p.error()));
  return reinterpret_cast<ActiveImplementation>(*p);
}

const base::Result<ActiveImplementation>& loaded() {
  static const base::Result<ActiveImplementation> entry = load();
  return entry;
}

}  // namespace

base::Status LoadSimdjson() {
  if (!loaded()) return base::Fail(loaded().error());
  return {};
}

}  // namespace catalog

namespace simdjson {

// Reached only after LoadSimdjson succeeded (the decoder checks first).
internal::atomic_ptr<const implementation>& get_active_implementation() {
  return (*catalog::loaded())();
}

}  // namespace simdjson
