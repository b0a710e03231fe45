// The text operation behind the edit_file tool: replace an exact piece of a file's text,
// or say precisely why not. A file with CRLF line ends is matched and changed as the
// model sees it (read_file shows lines without "\r") and keeps its CRLF line ends.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace ai::tools {

// The whole new text with `old_string` replaced by `new_string` (every occurrence with
// `replace_all`, else the only one), or the message that refuses the edit.
Result<std::string> apply_edit(std::string_view text, std::string_view old_string,
                               std::string_view new_string, bool replace_all);

}  // namespace ai::tools
