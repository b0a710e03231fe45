#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

Result<void*> open_library(const char* file, const std::string& what) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return err(what + " " + file + " could not be loaded: " + (why ? why : "unknown error"));
  }
  return library;
}

void* find_symbol(void* library, const char* name) {
  return dlsym(library, name);
}

}  // namespace platform
