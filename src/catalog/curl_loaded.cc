// The libcurl table from the shared library, loaded on first use by its
// versioned name and bound function by function.
#include "catalog/curl_api.h"
#include "platform/dynlib.h"

namespace catalog {
namespace {

// The ABI-stable names: the development link "libcurl.so" may not be installed.
constexpr std::initializer_list<const char*> kNames = {"libcurl.so.4", "libcurl.4.dylib"};

base::Result<CurlApi> load() {
  auto lib = platform::OpenLibrary(kNames);
  if (!lib) return base::Fail(lib.error());
  CurlApi api{};
  base::Status missing;
  auto bind = [&](auto& slot, const char* name) {
    if (!missing) return;
    auto p = platform::LibrarySymbol(*lib, name);
    if (!p) {
      missing = base::Fail(base::Wrap(std::string("could not load ") + *kNames.begin(), p.error()));
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(*p);
  };
  bind(api.global_init, "curl_global_init");
  bind(api.share_init, "curl_share_init");
  bind(api.share_setopt, "curl_share_setopt");
  bind(api.easy_init, "curl_easy_init");
  bind(api.easy_setopt, "curl_easy_setopt");
  bind(api.easy_perform, "curl_easy_perform");
  bind(api.easy_getinfo, "curl_easy_getinfo");
  bind(api.easy_cleanup, "curl_easy_cleanup");
  bind(api.slist_append, "curl_slist_append");
  bind(api.slist_free_all, "curl_slist_free_all");
  bind(api.url, "curl_url");
  bind(api.url_set, "curl_url_set");
  bind(api.url_cleanup, "curl_url_cleanup");
  bind(api.multi_init, "curl_multi_init");
  bind(api.multi_setopt, "curl_multi_setopt");
  bind(api.multi_add_handle, "curl_multi_add_handle");
  bind(api.multi_remove_handle, "curl_multi_remove_handle");
  bind(api.multi_perform, "curl_multi_perform");
  bind(api.multi_poll, "curl_multi_poll");
  bind(api.multi_wakeup, "curl_multi_wakeup");
  bind(api.multi_info_read, "curl_multi_info_read");
  bind(api.version_info, "curl_version_info");
  if (!missing) return base::Fail(missing.error());
  api.global_init(CURL_GLOBAL_DEFAULT);
  return api;
}

}  // namespace

base::Result<const CurlApi*> Curl() {
  // Made once, never torn down: requests may still run on other threads at exit.
  static const base::Result<CurlApi> api = load();
  if (!api) return base::Fail(api.error());
  return &*api;
}

}  // namespace catalog
