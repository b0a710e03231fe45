/*
 * Replaces an exact piece of text, or returns a message telling the model what to do next.
 * apply_edit refuses empty or identical strings first, then adapts the strings to CRLF text, and
 * only then collects the match positions, so that counting and replacing work on the same
 * old_text. replaced builds the result from those positions in one pass and leaves the input as it
 * was.
 */
#include "ai/tools/edit.h"

#include <vector>

#include "core/split.h"
#include "text/unicode.h"

namespace ai::tools {
namespace {

// Starts of the non-overlapping occurrences of `needle`, scanning from the start.
std::vector<size_t> occurrences(std::string_view text, std::string_view needle) {
  std::vector<size_t> at;
  // Stepping by the needle's length keeps matches apart: "aa" in "aaa" is found once, at 0. An
  // empty needle would never advance, so apply_edit rules it out beforehand.
  for (size_t pos = text.find(needle); pos != std::string_view::npos;
       pos = text.find(needle, pos + needle.size()))
    at.push_back(pos);
  return at;
}

// Lines trimmed at both ends, joined with "\n".
std::string normalised(std::string_view text) {
  std::string out;
  bool first = true;
  for (std::string_view line : core::split_lines(text)) {
    if (!first) out += '\n';
    first = false;
    out += ::text::trim(line);
  }
  return out;
}

// A text uses CRLF line ends when its first line end is one.
bool uses_crlf(std::string_view text) {
  size_t nl = text.find('\n');
  return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r';
}

// Every "\n" not already preceded by "\r" written as "\r\n".
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // An existing "\r\n" passes unchanged: "a\r\nb\n" becomes "a\r\nb\r\n", without a doubled
    // "\r".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The positions must ascend without overlapping, as occurrences returns them, or pos - from would
// wrap round.
std::string replaced(std::string_view text, std::string_view old_string,
                     std::string_view new_string, const std::vector<size_t>& at) {
  std::string out;
  size_t from = 0;
  for (size_t pos : at) {
    out.append(text.substr(from, pos - from));
    out.append(new_string);
    from = pos + old_string.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

Result<std::string> apply_edit(std::string_view text, std::string_view old_string,
                               std::string_view new_string, bool replace_all) {
  if (old_string.empty()) return err("old_string is empty. To create a file use write_file.");
  if (old_string == new_string)
    return err("old_string and new_string are identical; nothing to change.");

  std::string old_text(old_string), new_text(new_string);
  if (uses_crlf(text)) {
    // The model copies lines as read_file shows them, without "\r".
    new_text = with_crlf(new_string);
    // old_string is tried as given first, since it may already match; after a miss, "a\nb" is
    // converted and can find "a\r\nb".
    if (occurrences(text, old_text).empty()) old_text = with_crlf(old_string);
  }
  std::vector<size_t> at = occurrences(text, old_text);
  if (at.empty()) {
    bool whitespace_only = normalised(text).find(normalised(old_string)) != std::string::npos;
    return err(std::string("old_string was not found in the file.") +
               (whitespace_only ? " The text exists but whitespace differs; re-read the file "
                                  "and copy the exact indentation."
                                : " Re-read the file; it may have changed."));
  }
  if (at.size() > 1 && !replace_all)
    return err("old_string matches " + std::to_string(at.size()) +
               " places. Include more surrounding lines to make it unique, or set "
               "replace_all.");
  return replaced(text, old_text, new_text, at);
}

}  // namespace ai::tools
