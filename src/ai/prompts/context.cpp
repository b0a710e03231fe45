/*
 * Turns an editor snapshot into prompt text. Line-and-column points become byte offsets, at which
 * tags are inserted into a copy of the text; that copy is then returned whole, or cut to a window
 * of lines around the tags when it is long. The context block combines the selected text, an
 * excerpt centred on the cursor, the open files and the problem list. The functions share no
 * state, and positions outside the text are clamped rather than reported.
 */
#include "ai/prompts/context.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/split.h"
#include "text/utf8.h"

namespace ai::prompts {
namespace {

// Both limits must hold for a text to go out whole, and they are measured after the tags are
// inserted.
constexpr size_t kWholeFileMaxLines = 600;
constexpr size_t kWholeFileMaxBytes = 49'152;
// Around a cursor the window is at most 220 + 1 + 159 = 380 lines.
constexpr size_t kLinesBefore = 220;
constexpr size_t kLinesAfter = 159;
constexpr size_t kSelectionMaxChars = 8'000;
constexpr size_t kProblemMaxChars = 160;
constexpr size_t kContextProblems = 15;

// The marked text and the lines the excerpt centres on.
struct Marked {
  std::string text;
  // 0-based lines of the marked text, not of the original; they may lie past its end until
  // file_excerpt clamps them.
  size_t focus_first = 0;
  size_t focus_last = 0;
};

Marked mark(const EditorContext& c) {
  Marked m{c.text};
  if (c.selection) {
    size_t start = offset_of(c.text, c.selection->start);
    size_t end = std::max(start, offset_of(c.text, c.selection->end));
    // The end tag goes in first: inserting at start would shift the text and make the end offset
    // wrong.
    m.text.insert(end, "\n</selection>");
    m.text.insert(start, "<selection>\n");
    m.focus_first = c.selection->start.line;
    m.focus_last = c.selection->end.line + 2;
  } else {
    m.text.insert(offset_of(c.text, c.cursor), "<cursor/>");
    m.focus_first = m.focus_last = c.cursor.line;
  }
  return m;
}

// Both bounds are inclusive, and last must be a valid index.
std::string join(const std::vector<std::string_view>& lines, size_t first, size_t last) {
  std::string out;
  for (size_t i = first; i <= last; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

size_t offset_of(std::string_view text, Point point) {
  size_t start = 0;
  for (size_t line = 0; line < point.line; ++line) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return text.size();
    start = nl + 1;
  }
  size_t line_end = std::min(text.find('\n', start), text.size());
  size_t pos = std::min(start + std::min(point.byte_column, text.size()), line_end);
  return ::text::floor_char_boundary(text, pos);
}

std::string fence_word(std::string_view language) {
  std::string word;
  for (char c : core::ascii_lower(language)) {
    if (c != ' ') word += c;
  }
  return word;
}

std::string diagnostics_list(const std::vector<PromptProblem>& problems, size_t limit) {
  std::string out;
  for (size_t i = 0; i < problems.size() && i < limit; ++i) {
    std::string_view message = problems[i].message;
    if (size_t nl = message.find('\n'); nl != std::string_view::npos) {
      message = message.substr(0, nl);
      if (message.ends_with('\r')) message.remove_suffix(1);
    }
    if (i > 0) out += '\n';
    out += "- line " + std::to_string(problems[i].line) + ": " + problems[i].severity + ": ";
    out += ::text::take_chars(message, kProblemMaxChars);
  }
  return out;
}

std::string file_excerpt(const EditorContext& context) {
  Marked m = mark(context);
  std::vector<std::string_view> lines = core::split_lines(m.text);
  if (lines.size() <= kWholeFileMaxLines && m.text.size() <= kWholeFileMaxBytes) return m.text;
  // A cursor past the last line marks the end of the text, which is on the last line.
  size_t last_line = lines.size() - 1;
  size_t focus_first = std::min(m.focus_first, last_line);
  size_t focus_last = std::min(m.focus_last, last_line);
  size_t first = focus_first > kLinesBefore ? focus_first - kLinesBefore : 0;
  size_t last = std::min(focus_last + kLinesAfter, last_line);
  std::string out;
  if (first > 0) out += "[… " + std::to_string(first) + " lines above omitted …]\n";
  out += join(lines, first, last);
  if (last < last_line)
    out += "\n[… " + std::to_string(last_line - last) + " lines below omitted …]";
  return out;
}

std::string editor_context(const EditorContext& c, const std::vector<std::string>& open_files,
                           bool include_contents) {
  std::string fence = fence_word(c.language);
  std::string out = "<context>\n";
  out += "Active file: " + c.path + " (" + c.language + "), cursor on line " +
         std::to_string(c.cursor.line + 1) + "\n";
  if (c.selection) {
    size_t start = offset_of(c.text, c.selection->start);
    // Keeps end - start from wrapping around if the points come reversed.
    size_t end = std::max(start, offset_of(c.text, c.selection->end));
    out += "Selected text (lines " + std::to_string(c.selection->start.line + 1) + "–" +
           std::to_string(c.selection->end.line + 1) + "):\n```" + fence + "\n";
    out +=
        ::text::take_chars(std::string_view(c.text).substr(start, end - start), kSelectionMaxChars);
    out += "\n```\n";
  }
  if (include_contents) {
    // Without a selection, mark centres the excerpt on the cursor and adds no selection tags.
    EditorContext cursor_only = c;
    cursor_only.selection.reset();
    std::string contents = file_excerpt(cursor_only);
    if (size_t marker = contents.find("<cursor/>"); marker != std::string::npos) {
      contents.erase(marker, std::string_view("<cursor/>").size());
    }
    out += "Current contents of " + c.path + " (the editor may hold unsaved changes):\n```" +
           fence + "\n" + contents + "\n```\n";
  }
  if (!open_files.empty()) {
    out += "Open files: ";
    for (size_t i = 0; i < open_files.size(); ++i) {
      if (i > 0) out += ", ";
      out += open_files[i];
    }
    out += "\n";
  }
  if (!c.problems.empty()) {
    out += "Problems in the active file:\n" + diagnostics_list(c.problems, kContextProblems) + "\n";
  }
  out += "</context>";
  return out;
}

}  // namespace ai::prompts
