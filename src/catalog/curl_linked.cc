// The libcurl table from the library linked into the program, for builds
// that link libcurl statically.
#include "catalog/curl_api.h"

namespace catalog {

base::Result<const CurlApi*> Curl() {
  static const CurlApi* api = [] {
    static const CurlApi table{
        ::curl_global_init,  ::curl_share_init,     ::curl_share_setopt, ::curl_easy_init,
        ::curl_easy_setopt,  ::curl_easy_perform,   ::curl_easy_getinfo, ::curl_easy_cleanup,
        ::curl_slist_append, ::curl_slist_free_all, ::curl_url,          ::curl_url_set,
        ::curl_url_cleanup,
    };
    table.global_init(CURL_GLOBAL_DEFAULT);
    return &table;
  }();
  return api;
}

}  // namespace catalog
