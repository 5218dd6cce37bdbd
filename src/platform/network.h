// The user's system network settings that the gateway client follows, where
// the proxy variables say nothing.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Returns the proxy that the user's system settings name for url, as
// "host:port" or a URL, or nullopt for a direct connection. On Windows these
// are the user's own proxy settings (a proxy auto-config file's answer, else
// the fixed proxy with its bypass list); elsewhere there are none, as the
// proxy variables are all there is.
std::optional<std::string> SystemProxyFor(const std::string& url);

// Returns whether a certificate whose revocation cannot be checked (the
// revocation server is out of reach) is still accepted. True on Windows,
// where the system's TLS otherwise fails every connection behind a
// TLS-inspecting proxy or offline; a revoked certificate is refused either way.
bool RevocationBestEffort();

}  // namespace platform
