// The ghost-text prompt and reply: the two chat messages that ask a model what comes
// next at the cursor, and the reading of its (possibly still streaming) reply into the
// suggestion to show, with answer tags and fences stripped, indentation fitted to the
// file and whatever repeats the text around the cursor removed. Pure text functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/client/messages.h"

namespace ai::autocomplete {

// What the prompt is built from.
struct AutocompleteInput {
  std::string_view path;
  std::string_view language;
  // The whole document, lines joined with "\n".
  std::string_view text;
  // "\t", or a run of spaces as wide as one indentation step.
  std::string_view indent;
  std::vector<std::string> recent_edits;
  // (display path, content) of other files.
  std::vector<std::pair<std::string, std::string>> related_files;
  std::vector<std::string> problems;
  // The cursor's byte offset in `text`, on a character boundary.
  std::size_t cursor = 0;
  bool multiline = false;
};

// What a reply is read against.
struct CompletionContext {
  std::string_view line_before;
  // The rest of the cursor's line and the lines below.
  std::string_view text_after;
  std::string_view indent;
  bool multiline = false;
};

// The system and user messages of a suggestion request.
std::vector<ai::client::Message> build_prompt(const AutocompleteInput& input);

// The suggestion in a reply so far; "" when there is nothing to show.
std::string parse_reply(std::string_view reply, const CompletionContext& context, bool partial);

// The suggestion without what repeats the text after the cursor.
std::string strip_overlap(std::string_view suggestion, std::string_view text_after);

// Whether a line starts a declaration ("fn ", "class ", "def ", …), for outlines.
bool is_declaration_line(std::string_view line);

}  // namespace ai::autocomplete
