// Captured output of a child process as text: the one conversion every reader of git's
// and gh's output uses, so a stray invalid byte never turns an answer into an error.
#pragma once

#include <string>

namespace git {

// `bytes` decoded as UTF-8 with each invalid sequence replaced by U+FFFD; nothing is
// trimmed. Valid input is handed back without a copy.
std::string output_text(std::string bytes);

}  // namespace git
