# Cross-builds for 64-bit Windows with Debian's mingw-w64 g++ (the POSIX thread
# model, which std::thread and std::mutex need). The Windows dependencies are
# found under HW_WINDOWS_DEPS (scripts/windows-deps prints it) and the
# compiler's own folder, never under the build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HW_MINGW}-windres)
set(CMAKE_AR ${HW_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HW_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# The toolchain file is read again for every try-compile: pass the folder on.
if(NOT HW_WINDOWS_DEPS AND DEFINED ENV{HW_WINDOWS_DEPS})
  set(HW_WINDOWS_DEPS $ENV{HW_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${HW_MINGW})
if(HW_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${HW_WINDOWS_DEPS})
  set(ENV{HW_WINDOWS_DEPS} ${HW_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
