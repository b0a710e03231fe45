// Prompt text about what the user is looking at: the context block put before an
// assistant message, a file's text with the cursor or selection marked (cut to an
// excerpt around it when the file is long), the file's problems as bullet lines, and the
// language word of a code fence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ai::prompts {

// A place in a text: a 0-based line and a byte column in that line.
struct Point {
  size_t line = 0;
  size_t byte_column = 0;
};

// A selected range, start not after end.
struct Selection {
  Point start;
  Point end;
};

// One diagnostic as the prompts print it.
struct PromptProblem {
  // "error", "warning" or "info".
  std::string severity;
  // 1-based.
  uint64_t line = 0;
  std::string message;
};

// A snapshot of one editor.
struct EditorContext {
  std::optional<Selection> selection;
  // Relative to the project, or "Untitled".
  std::string path;
  std::string language;
  // The whole text, unsaved changes included, lines joined with the file's line ending.
  std::string text;
  std::vector<PromptProblem> problems;
  Point cursor;
};

// The "<context>…</context>" block; `include_contents` adds the file's text.
std::string editor_context(const EditorContext& context, const std::vector<std::string>& open_files,
                           bool include_contents);

// The text with "<selection>"/"</selection>" or "<cursor/>" inserted, cut to an excerpt
// around that place when the file is long.
std::string file_excerpt(const EditorContext& context);

// At most `limit` problems as "- line {}: {}: {}" lines, each message cut to its first
// line and 160 characters.
std::string diagnostics_list(const std::vector<PromptProblem>& problems, size_t limit);

// The language name lowered (ASCII) with its spaces removed: "Plain Text" → "plaintext".
std::string fence_word(std::string_view language);

// The byte offset of `point` in `text`: clamped to its line, moved back onto a character
// start; a line past the last stands for the end of the text.
size_t offset_of(std::string_view text, Point point);

}  // namespace ai::prompts
