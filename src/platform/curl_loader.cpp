/*
 * Fills a table of libcurl's functions from the shared library at run time. load_curl only
 * resolves the names; curl() adds the global initialisation and hands out one shared table through
 * loaded_once.
 */
#include "platform/curl_loader.h"

#include "platform/shared_library.h"

namespace platform {
namespace {

// The soname of libcurl's ABI; it has not changed since 2006.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// A function added to CurlApi needs its line here too, with the exact exported name.
void resolve_curl(SymbolFinder& f, CurlApi& api) {
  f.resolve("curl_global_init", api.global_init);
  f.resolve("curl_easy_init", api.easy_init);
  f.resolve("curl_easy_cleanup", api.easy_cleanup);
  f.resolve("curl_easy_setopt", api.easy_setopt);
  f.resolve("curl_easy_getinfo", api.easy_getinfo);
  f.resolve("curl_easy_perform", api.easy_perform);
  f.resolve("curl_easy_strerror", api.easy_strerror);
  f.resolve("curl_slist_append", api.slist_append);
  f.resolve("curl_slist_free_all", api.slist_free_all);
  f.resolve("curl_url", api.url);
  f.resolve("curl_url_cleanup", api.url_cleanup);
  f.resolve("curl_url_set", api.url_set);
  f.resolve("curl_url_get", api.url_get);
  f.resolve("curl_url_strerror", api.url_strerror);
  f.resolve("curl_free", api.free);
}

}  // namespace

Result<CurlApi> load_curl(const char* file) {
  return load_library<CurlApi>({file, "the HTTP library", "libcurl"}, resolve_curl);
}

Result<const CurlApi*> curl() {
  // A library that is missing stays missing for the process.
  return loaded_once<CurlApi>([] {
    Result<CurlApi> api = load_curl(kCurlLibrary);
    // Initialising within the load means no caller of curl() gets the table before
    // curl_global_init has succeeded. A failed load skips this and passes its own error on.
    if (api && api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return Result<CurlApi>(err("the HTTP library could not be initialised"));
    }
    return api;
  });
}

}  // namespace platform
