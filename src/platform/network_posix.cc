// Off Windows the proxy variables are the only proxy settings, and the TLS
// library's own revocation handling stands.
#include "platform/network.h"

namespace platform {

std::optional<std::string> SystemProxyFor(const std::string&) { return std::nullopt; }

bool RevocationBestEffort() { return false; }

}  // namespace platform
