// The build's fixed settings: its version and the gateway's two API endpoints.
#pragma once

namespace base {

inline constexpr char kVersion[] = "0.1.0";
inline constexpr char kProductionBase[] = "https://api.harrowind.com";
inline constexpr char kDevelopmentBase[] = "https://api.dev.harrowind.com";

}  // namespace base
