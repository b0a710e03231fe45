// libcurl, loaded the first time a request or an address needs it instead of when the
// program starts: the library and the thirty it brings (TLS, Kerberos, LDAP, SSH and
// the rest) cost every start some 25 ms, and most sessions never make a request. The
// functions keep libcurl's own types, so callers use them as they would the library's.
#pragma once

#include <curl/curl.h>

#include "core/result.h"

namespace platform {

// The libcurl functions the program calls.
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The system's libcurl, loaded and globally initialised on the first call (from any
// thread); later calls return the same functions, or the same error sentence when the
// library or one of its functions is missing.
Result<const CurlApi*> curl();

// Loads the library `file` as libcurl, without initialising it. For tests of a missing
// or wrong library; the library stays loaded.
Result<CurlApi> load_curl(const char* file);

}  // namespace platform
