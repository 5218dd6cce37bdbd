// The API base: checked and normalised before anything talks to the gateway.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace setup {

// Returns the raw base as an absolute URL serialised again (the scheme
// lower-cased, every trailing "/" removed; host, port and path as given).
// Fails with "provide an HTTPS API base URL without credentials, a query, or a
// fragment" when the text is not an absolute URL with a host, carries user
// information, a query (even a bare "?") or a "#"; fails with "the API base
// must use HTTPS; HTTP is allowed only on loopback" for any other scheme than
// https, or http to a host that is not loopback. No name is resolved.
base::Result<std::string> cleanBase(std::string_view raw);

// Returns true iff host (without brackets or port) is "localhost" in any case,
// an IPv4 address in 127.0.0.0/8, the IPv6 loopback address, or an
// IPv4-mapped IPv6 form of a 127.x.x.x address.
bool isLoopbackHost(std::string_view host);

}  // namespace setup
