/*
 * Wraps dlopen and dlsym, turning a failed load or a missing function into a sentence built from
 * the library's name.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

void* SymbolFinder::find(const char* name) const {
  return dlsym(library_, name);
}

Result<void*> open_library(const LibraryName& name) {
  void* library = dlopen(name.file, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror clears its message once read, so it is called a single time and the result kept.
    const char* why = dlerror();
    return err(std::string(name.what) + " " + name.file +
               " could not be loaded: " + (why ? why : "unknown error"));
  }
  return library;
}

Error unusable_library(const LibraryName& name, std::string_view missing) {
  return err(std::string(name.what) + " " + name.file + " is not a usable " +
             std::string(name.kind) + ": it has no " + std::string(missing));
}

}  // namespace platform
