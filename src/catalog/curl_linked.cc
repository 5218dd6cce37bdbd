// The libcurl table from the library linked into the program, for builds
// that link libcurl statically.
#include "catalog/curl_api.h"

namespace catalog {

base::Result<const CurlApi*> Curl() {
  static const CurlApi* api = [] {
    static const CurlApi table{
        ::curl_global_init,
        ::curl_share_init,
        ::curl_share_setopt,
        ::curl_easy_init,
        ::curl_easy_setopt,
        ::curl_easy_perform,
        ::curl_easy_getinfo,
        ::curl_easy_cleanup,
        ::curl_slist_append,
        ::curl_slist_free_all,
        ::curl_url,
        ::curl_url_set,
        ::curl_url_cleanup,
        ::curl_multi_init,
        ::curl_multi_setopt,
        ::curl_multi_add_handle,
        ::curl_multi_remove_handle,
        ::curl_multi_perform,
        ::curl_multi_poll,
        ::curl_multi_wakeup,
        ::curl_multi_info_read,
        ::curl_version_info,
    };
    table.global_init(CURL_GLOBAL_DEFAULT);
    return &table;
  }();
  return api;
}

}  // namespace catalog
