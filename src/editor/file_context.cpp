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

// The context text of `n` lines that `walk` visits in order, handing each to its callback
// until that returns false: one pass that stops once the outline is full and the window
// taken, so that a large file is neither copied nor split.
template <class Walk>
std::string context_text(std::size_t n, std::size_t cursor_line, Walk&& walk) {
  const std::size_t first = cursor_line > kWindow ? cursor_line - kWindow : 0;
  const std::size_t end = std::min(n, cursor_line + kWindow);
  std::string outline, window;
  std::size_t taken = 0, i = 0;
  walk([&](std::string_view line) {
    if (taken < kOutlineLines && ai::autocomplete::is_declaration_line(line)) {
      if (taken++ > 0) outline += '\n';
      outline += text::take_chars(text::trim_end(line), kOutlineChars);
    }
    if (i >= first && i < end) {
      if (i > first) window += '\n';
      window += line;
    }
    ++i;
    return taken < kOutlineLines || i < end;
  });
  std::string out;
  if (!outline.empty()) out += "// outline\n" + outline + "\n\n";
  out += "// lines " + std::to_string(first + 1) + "\u2013" + std::to_string(end) + "\n";
  out += window;
  if (out.size() > kFileContextBytes) {
    out.resize(text::floor_char_boundary(out, kFileContextBytes));
  }
  return out;
}

}  // namespace

std::string file_context_text(std::string_view text, std::size_t cursor_line) {
  const std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  return context_text(n, cursor_line, [&](const auto& visit) {
    for (std::size_t at = 0;;) {
      const std::size_t next = text.find('\n', at);
      if (!visit(text.substr(at, next == std::string_view::npos ? text.npos : next - at)) ||
          next == std::string_view::npos)
        return;
      at = next + 1;
    }
  });
}

std::string file_context_text(const text::Buffer& buffer, std::size_t cursor_line) {
  return context_text(buffer.line_count(), cursor_line, [&](const auto& visit) {
    for (const text::ChunkRef& chunk : buffer.chunks())
      for (const std::string& line : chunk->lines)
        if (!visit(line)) return;
  });
}

std::vector<FileContext> with_published(std::vector<FileContext> list, FileContext context) {
  std::erase_if(list, [&](const FileContext& c) { return c.path == context.path; });
  list.insert(list.begin(), std::move(context));
  if (list.size() > kRecentFileContexts) list.resize(kRecentFileContexts);
  return list;
}

}  // namespace editor
