#include "editor/file_context.h"

#include <algorithm>

#include "ai/autocomplete.h"
#include "text/buffer.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace editor {

namespace {

constexpr std::size_t kWindow = 30;
constexpr std::size_t kOutlineLines = 40;
constexpr std::size_t kOutlineChars = 160;

// The outline of the lines `walk` visits in order, handing each to its callback until that
// returns false: the first declarations, however far into the file they lie.
template <class Walk>
std::string outline_of(Walk&& walk) {
  std::string outline;
  std::size_t taken = 0;
  walk([&](std::string_view line) {
    if (ai::autocomplete::is_declaration_line(line)) {
      if (taken++ > 0) outline += '\n';
      outline += text::take_chars(text::trim_end(line), kOutlineChars);
    }
    return taken < kOutlineLines;
  });
  return outline;
}

// The context of `n` lines with the cursor on `cursor_line`, from their outline and the
// lines that `walk(first, visit)` visits in order from line `first`, handing each to
// `visit` until that returns false.
template <class Walk>
std::string context_text(std::string_view outline, std::size_t n, std::size_t cursor_line,
                         Walk&& walk) {
  const std::size_t first = cursor_line > kWindow ? cursor_line - kWindow : 0;
  const std::size_t end = std::min(n, cursor_line + kWindow);
  std::string window;
  std::size_t i = first;
  if (first < end)
    walk(first, [&](std::string_view line) {
      if (i > first) window += '\n';
      window += line;
      return ++i < end;
    });
  std::string out;
  if (!outline.empty()) out += "// outline\n" + std::string(outline) + "\n\n";
  out += "// lines " + std::to_string(first + 1) + "\u2013" + std::to_string(end) + "\n";
  out += window;
  if (out.size() > kFileContextBytes) {
    out.resize(text::floor_char_boundary(out, kFileContextBytes));
  }
  return out;
}

// Visits the lines of `text` in order from line `from`.
void text_lines(std::string_view text, std::size_t from, const auto& visit) {
  std::size_t i = 0;
  for (std::size_t at = 0;; ++i) {
    const std::size_t next = text.find('\n', at);
    if (i >= from &&
        !visit(text.substr(at, next == std::string_view::npos ? text.npos : next - at)))
      return;
    if (next == std::string_view::npos) return;
    at = next + 1;
  }
}

}  // namespace

std::string file_context_text(std::string_view text, std::size_t cursor_line) {
  const std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const auto walk = [&](std::size_t from, const auto& visit) { text_lines(text, from, visit); };
  return context_text(outline_of([&](const auto& visit) { walk(0, visit); }), n, cursor_line, walk);
}

std::string file_context_outline(const text::Buffer& buffer) {
  return outline_of([&](const auto& visit) {
    for (const text::ChunkRef& chunk : buffer.chunks())
      for (const std::string& line : chunk->lines)
        if (!visit(line)) return;
  });
}

std::string file_context_text(const text::Buffer& buffer, std::size_t cursor_line,
                              std::string_view outline) {
  return context_text(outline, buffer.line_count(), cursor_line,
                      [&](std::size_t from, const auto& visit) {
                        for (std::size_t i = from; i < buffer.line_count(); ++i)
                          if (!visit(*buffer.line(i))) return;
                      });
}

std::string file_context_text(const text::Buffer& buffer, std::size_t cursor_line) {
  return file_context_text(buffer, cursor_line, file_context_outline(buffer));
}

std::vector<FileContext> with_published(std::vector<FileContext> list, FileContext context) {
  std::erase_if(list, [&](const FileContext& c) { return c.path == context.path; });
  list.insert(list.begin(), std::move(context));
  if (list.size() > kRecentFileContexts) list.resize(kRecentFileContexts);
  return list;
}

}  // namespace editor
