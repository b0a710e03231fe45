// Libraries loaded on first use rather than at start: opening one by its soname and
// resolving its functions, each failure a sentence that names what is missing.
#pragma once

#include <string>

#include "core/result.h"

namespace platform {

// Opens the library `file`; `what` names it for the user ("the HTTP library").
Result<void*> open_library(const char* file, const std::string& what);

// The address of `name` in `library`, or null.
void* find_symbol(void* library, const char* name);

// Sets `slot` to the library's function `name`, or notes the first name not found.
template <class F>
void resolve_symbol(void* library, const char* name, F& slot, std::string& missing) {
  if (void* symbol = find_symbol(library, name)) {
    slot = reinterpret_cast<F>(symbol);
  } else if (missing.empty()) {
    missing = name;
  }
}

}  // namespace platform
