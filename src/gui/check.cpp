#include "gui/check.h"

#include <cstdio>
#include <cstdlib>

namespace gui::detail {
void check_failed(const char* message, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, message);
  std::abort();
}
}  // namespace gui::detail
