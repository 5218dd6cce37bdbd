// The gateway client, the program's only network code: it reads the model
// catalog that a key may use and checks keys online against the same listing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "models/model.h"

namespace catalog {

// The gateway refused the key (HTTP 401 or 403). Recognise it with base::Is.
inline constexpr base::Sentinel ErrInvalidKey{
    "This key was not accepted, check that it is active on the Keys page."};

// Largest catalog body read; a longer one is cut off and refused.
inline constexpr size_t kMaxCatalogBytes = 8 * 1024 * 1024;

// Returns success when the gateway at base lists models for key. Fails with
// ErrInvalidKey on 401 or 403, "models endpoint returned HTTP <n>" on any
// other status but 200 (redirects are not followed), "invalid models endpoint"
// when base does not make a URL, "models endpoint timed out after <n> s"
// when the request's time limit ran out (15 s; before the answer or within
// its body), and "could not reach the models endpoint" when no answer came
// otherwise (network, TLS, or ctx cancelled).
base::Status CheckKey(const base::Context& ctx, std::string_view base, std::string_view key);

// Returns the usable models of the catalog at base for key, in catalog order.
// Fails as CheckKey does, and with "models endpoint returned an invalid
// catalog" when the body is not a valid catalog, is longer than
// kMaxCatalogBytes, or breaks off. Never returns a partial list.
base::Result<std::vector<models::Model>> FetchModels(const base::Context& ctx,
                                                     std::string_view base, std::string_view key);

// Returns the models of a catalog document, with the same failure as
// FetchModels for an invalid one. Reads only the first JSON value of body.
base::Result<std::vector<models::Model>> decodeCatalog(std::string_view body);

// Returns whether raw parses whole as a URL of any scheme, by the same
// parser that makes the requests. Fails when that parser cannot be loaded.
base::Result<bool> URLParses(std::string_view raw);

// Replaces the total time limit of a request (15 seconds); for tests only.
// Returns the previous limit.
std::chrono::milliseconds SetRequestLimitForTest(std::chrono::milliseconds limit);

}  // namespace catalog
