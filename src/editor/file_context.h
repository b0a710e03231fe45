// What each code editor tells the ghost suggestions of the others: a short context of
// its file (declaration outline and the lines around the cursor), kept application-wide
// with the most recently published first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace text {
class Buffer;
}

namespace editor {

// One published context of a file.
struct FileContext {
  std::filesystem::path path;
  std::string display_path;
  std::string text;  // at most kFileContextBytes
};

// The application-wide list of contexts, newest first, one per path, at most eight.
struct RecentFileContexts {
  std::vector<FileContext> entries;
};

inline constexpr std::size_t kFileContextBytes = 2600;
inline constexpr std::size_t kRecentFileContexts = 8;

// The context text of a file's whole `text` with the cursor on `cursor_line`: the outline
// of its first declarations, then the sixty lines around the cursor.
std::string file_context_text(std::string_view text, std::size_t cursor_line);
// The same of a buffer's lines, joined with "\n" whatever the file's line endings.
std::string file_context_text(const text::Buffer& buffer, std::size_t cursor_line);
// The outline part of a buffer's context, which the cursor does not change: in a file of
// few declarations, a walk to its end.
std::string file_context_outline(const text::Buffer& buffer);
// A buffer's context from its outline (file_context_outline), which it does not walk for.
std::string file_context_text(const text::Buffer& buffer, std::size_t cursor_line,
                              std::string_view outline);

// `list` with `context` put in front, replacing an entry of the same path.
std::vector<FileContext> with_published(std::vector<FileContext> list, FileContext context);

}  // namespace editor
