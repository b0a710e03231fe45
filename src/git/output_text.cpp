#include "git/output_text.h"

#include "core/utf8.h"

namespace git {

std::string output_text(std::string bytes) {
  if (core::is_valid_utf8(bytes)) return bytes;
  return core::to_utf8_lossy(bytes);
}

}  // namespace git
