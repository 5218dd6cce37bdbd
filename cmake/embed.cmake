# Writes OUT, a C++ source that holds the bytes of the file IN as the
# platform layer's launcher image. Usage: cmake -DIN=<file> -DOUT=<file> -P embed.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
file(WRITE "${OUT}.tmp"
"// Generated from the built windowless starter; do not edit.
#include <string_view>

#include \"platform/scheduler.h\"

namespace platform {
namespace {
constexpr char kImage[] = {${bytes}};
}  // namespace
std::string_view LauncherImage() { return std::string_view(kImage, ${size}); }
}  // namespace platform
")
file(RENAME "${OUT}.tmp" "${OUT}")
