// The libcurl functions the gateway client calls, as one table of pointers:
// filled from the linked library where libcurl is part of the program, and
// from a library loaded on the first transfer elsewhere, so that a start
// that makes no request never maps libcurl and its TLS stack.
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace catalog {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_version_info) version_info;
};

// Returns the table, made once per process with libcurl's global set-up done.
// Fails, every time, with "could not load <library>: <reason>" when libcurl
// cannot be loaded or lacks one of the functions.
base::Result<const CurlApi*> Curl();

}  // namespace catalog
