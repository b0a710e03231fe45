#include "editor/file_context.h"

#include <algorithm>

#include "ai/autocomplete.h"

namespace editor {

namespace {

constexpr std::size_t kWindow = 30;
constexpr std::size_t kOutlineLines = 40;
constexpr std::size_t kOutlineChars = 160;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string_view::npos ? nl : nl - at));
    if (nl == std::string_view::npos) return lines;
    at = nl + 1;
  }
}

std::string_view trim_end(std::string_view s) {
  const std::size_t end = s.find_last_not_of(" \t\r\n\f\v");
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// The first `n` characters of UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < s.size() && count < n; ++count) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  }
  return s.substr(0, at);
}

}  // namespace

std::string file_context_text(std::string_view text, std::size_t cursor_line) {
  const std::vector<std::string_view> lines = split_lines(text);
  const std::size_t n = lines.size();
  const std::size_t first = cursor_line > kWindow ? cursor_line - kWindow : 0;
  const std::size_t end = std::min(n, cursor_line + kWindow);
  std::string outline;
  std::size_t taken = 0;
  for (std::string_view line : lines) {
    if (taken == kOutlineLines) break;
    if (!autocomplete::is_declaration_line(line)) continue;
    if (taken++ > 0) outline += '\n';
    outline += first_chars(trim_end(line), kOutlineChars);
  }
  std::string out;
  if (!outline.empty()) out += "// outline\n" + outline + "\n\n";
  out += "// lines " + std::to_string(first + 1) + "\u2013" + std::to_string(end) + "\n";
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  if (out.size() > kFileContextBytes) {
    std::size_t cut = kFileContextBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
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
