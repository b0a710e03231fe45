#include "editor/file_context.h"

#include <algorithm>

#include "ai/autocomplete.h"
#include "core/split.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace editor {

namespace {

constexpr std::size_t kWindow = 30;
constexpr std::size_t kOutlineLines = 40;
constexpr std::size_t kOutlineChars = 160;

}  // namespace

std::string file_context_text(std::string_view text, std::size_t cursor_line) {
  const std::vector<std::string_view> lines = core::split(text, "\n");
  const std::size_t n = lines.size();
  const std::size_t first = cursor_line > kWindow ? cursor_line - kWindow : 0;
  const std::size_t end = std::min(n, cursor_line + kWindow);
  std::string outline;
  std::size_t taken = 0;
  for (std::string_view line : lines) {
    if (taken == kOutlineLines) break;
    if (!ai::autocomplete::is_declaration_line(line)) continue;
    if (taken++ > 0) outline += '\n';
    outline += text::take_chars(text::trim_end(line), kOutlineChars);
  }
  std::string out;
  if (!outline.empty()) out += "// outline\n" + outline + "\n\n";
  out += "// lines " + std::to_string(first + 1) + "\u2013" + std::to_string(end) + "\n";
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  if (out.size() > kFileContextBytes) {
    out.resize(text::floor_char_boundary(out, kFileContextBytes));
  }
  return out;
}

std::vector<FileContext> with_published(std::vector<FileContext> list, FileContext context) {
  std::erase_if(list, [&](const FileContext& c) { return c.path == context.path; });
  list.insert(list.begin(), std::move(context));
  if (list.size() > kRecentFileContexts) list.resize(kRecentFileContexts);
  return list;
}

}  // namespace editor
