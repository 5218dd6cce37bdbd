// Shared libraries opened while the program runs, for what only some runs
// need: the start stays free of their loading and of their own dependencies.
#pragma once

#include <initializer_list>
#include <string>

#include "base/error.h"

namespace platform {

// An open shared library, as an opaque pointer; libraries stay open until exit.
using Library = void*;

// Returns the library found by the system's search under one of names, tried
// in order. Fails with "could not load <first name>: <reason>" when none loads.
base::Result<Library> OpenLibrary(std::initializer_list<const char*> names);

// Returns the address of the function or object called symbol in lib. Fails
// with "<symbol> is missing from the loaded library" when lib has none.
base::Result<void*> LibrarySymbol(Library lib, const char* symbol);

}  // namespace platform
