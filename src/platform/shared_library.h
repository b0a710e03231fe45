// Libraries loaded on first use rather than at start: opening one by its soname and
// resolving its functions into a table of them, each failure a sentence that names what
// is missing.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// A library as a sentence names it: its file, what it is for the user ("the HTTP
// library") and the library it must be ("libcurl").
struct LibraryName {
  const char* file;
  std::string_view what;
  std::string_view kind;
};

// Finds an open library's functions by name, keeping the first it could not find.
class SymbolFinder {
 public:
  explicit SymbolFinder(void* library) : library_(library) {}

  // Sets `slot` to the library's function `name`, or notes the name when it is the first
  // not found.
  template <class F>
  void resolve(const char* name, F& slot) {
    if (void* symbol = find(name)) {
      slot = reinterpret_cast<F>(symbol);
    } else if (missing_.empty()) {
      missing_ = name;
    }
  }
  const std::string& missing() const { return missing_; }

 private:
  void* find(const char* name) const;

  void* library_;
  std::string missing_;
};

// Opens the library; the library stays loaded for the process.
Result<void*> open_library(const LibraryName& name);
// "the HTTP library libc.so.6 is not a usable libcurl: it has no curl_global_init".
Error unusable_library(const LibraryName& name, std::string_view missing);

// The library's functions as `Api`, each set by `resolve(finder, api)`; the error
// sentence when the library can't be opened or lacks one of them.
template <class Api, class Resolve>
Result<Api> load_library(const LibraryName& name, Resolve resolve) {
  Result<void*> opened = open_library(name);
  if (!opened) return opened.error();
  SymbolFinder finder(*opened);
  Api api{};
  resolve(finder, api);
  if (!finder.missing().empty()) return unusable_library(name, finder.missing());
  return api;
}

// What `load()` gave on the first call, made once from whichever thread calls first and
// never destroyed: a thread may still call into the library while the program exits.
// Each call site keeps its own.
template <class Api, class Load>
Result<const Api*> loaded_once(Load load) {
  static const Result<Api>& loaded = *new Result<Api>(load());
  if (!loaded) return loaded.error();
  return &loaded.value();
}

}  // namespace platform
