/*
 * Passes valid UTF-8 through unchanged and has other bytes converted lossily.
 */
#include "workspace/output_text.h"

#include "core/utf8.h"

namespace workspace {

std::string output_text(std::string bytes) {
  if (core::is_valid_utf8(bytes)) return bytes;
  return core::to_utf8_lossy(bytes);
}

}  // namespace workspace
