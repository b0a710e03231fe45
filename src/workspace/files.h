// Opening files as text for the workspace: the platform's reader under the name the
// workspace's callers use.
#pragma once

#include "platform/text_file.h"

namespace workspace {

using platform::kBinaryProbeBytes;
using platform::kMaxTextFileBytes;
using platform::read_text_file;

}  // namespace workspace
