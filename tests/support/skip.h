// Skipping the rest of a test on a system that lacks what it checks, with the
// reason shown in the test report.
#pragma once

#include <gtest/gtest.h>

// Skips the rest of the test on Windows, where the Linux behaviour named by
// reason (a text) has no counterpart; does nothing elsewhere.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// Skips the rest of the test where TempHome cannot make symbolic links.
#define SKIP_WITHOUT_SYMLINKS() \
  SKIP_ON_WINDOWS("symbolic links, which the Windows build's C++ library cannot make")

// Skips the rest of the test on Windows, where a test under Wine cannot
// start Linux's Python and read its answer: the checks that take Python's
// TOML and YAML readers as a second opinion run on Linux.
#define SKIP_WITHOUT_PYTHON() SKIP_ON_WINDOWS("Python's readers as a second opinion")
