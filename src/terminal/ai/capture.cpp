#include "terminal/ai/capture.h"

#include <algorithm>

#include "ai/tools/output.h"
#include "terminal/screen.h"

namespace terminal::ai {

std::string capture_text(std::string_view bytes, uint16_t columns) {
  Screen scratch(kCaptureRows, std::max<uint16_t>(columns, 20), 0);
  // Replies to queries stay on the scratch screen: nothing is sent anywhere.
  scratch.feed(bytes);
  return ::ai::tools::elide_middle(scratch.contents(), kCaptureTextBudget);
}

}  // namespace terminal::ai
