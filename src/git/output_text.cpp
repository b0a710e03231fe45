/*
 * Validates first, so the lossy conversion runs only on broken input.
 */
#include "git/output_text.h"

#include "text/utf8.h"

namespace git {

std::string output_text(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::to_utf8_lossy(bytes);
}

}  // namespace git
