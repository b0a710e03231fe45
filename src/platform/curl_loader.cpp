#include "platform/curl_loader.h"

#include "platform/shared_library.h"

#include <string>

namespace platform {
namespace {

// The soname of libcurl's ABI; it has not changed since 2006.
constexpr const char* kCurlLibrary = "libcurl.so.4";

}  // namespace

Result<CurlApi> load_curl(const char* file) {
  Result<void*> opened = open_library(file, "the HTTP library");
  if (!opened) return opened.error();
  void* library = *opened;
  CurlApi api{};
  std::string missing;
  resolve_symbol(library, "curl_global_init", api.global_init, missing);
  resolve_symbol(library, "curl_easy_init", api.easy_init, missing);
  resolve_symbol(library, "curl_easy_cleanup", api.easy_cleanup, missing);
  resolve_symbol(library, "curl_easy_setopt", api.easy_setopt, missing);
  resolve_symbol(library, "curl_easy_getinfo", api.easy_getinfo, missing);
  resolve_symbol(library, "curl_easy_perform", api.easy_perform, missing);
  resolve_symbol(library, "curl_easy_strerror", api.easy_strerror, missing);
  resolve_symbol(library, "curl_slist_append", api.slist_append, missing);
  resolve_symbol(library, "curl_slist_free_all", api.slist_free_all, missing);
  resolve_symbol(library, "curl_url", api.url, missing);
  resolve_symbol(library, "curl_url_cleanup", api.url_cleanup, missing);
  resolve_symbol(library, "curl_url_set", api.url_set, missing);
  resolve_symbol(library, "curl_url_get", api.url_get, missing);
  resolve_symbol(library, "curl_url_strerror", api.url_strerror, missing);
  resolve_symbol(library, "curl_free", api.free, missing);
  if (!missing.empty()) {
    return err(std::string("the HTTP library ") + file + " is not a usable libcurl: it has no " +
               missing);
  }
  return api;
}

Result<const CurlApi*> curl() {
  // Loaded once; a library that is missing stays missing for the process. Never
  // destroyed: a transfer thread may still use it while the program exits.
  static const Result<CurlApi>& loaded = *new Result<CurlApi>([] {
    Result<CurlApi> api = load_curl(kCurlLibrary);
    if (api && api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return Result<CurlApi>(err("the HTTP library could not be initialised"));
    }
    return api;
  }());
  if (!loaded) return loaded.error();
  return &loaded.value();
}

}  // namespace platform
