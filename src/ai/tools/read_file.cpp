/*
 * Reads a project file as text and returns a numbered slice of it that a later call can continue.
 * read_file resolves the path and loads the whole text; format_lines then picks the range and
 * stops at the limits.
 */
#include "ai/tools/read_file.h"

#include <algorithm>

#include "ai/tools/project_paths.h"
#include "core/split.h"
#include "platform/text_file.h"

namespace ai::tools {
namespace {

constexpr uint64_t kMaxLines = 2000;
constexpr size_t kMaxBytes = 122'880;

void append_numbered(std::string& out, uint64_t number, std::string_view line) {
  std::string digits = std::to_string(number);
  // Numbers are padded to five columns, so 42 gets three spaces; longer ones keep all their
  // digits.
  if (digits.size() < 5) out.append(5 - digits.size(), ' ');
  out += digits;
  out += '\t';
  out += line;
  out += '\n';
}

}  // namespace

std::string format_lines(std::string_view text, std::optional<uint64_t> start_line,
                         std::optional<uint64_t> end_line) {
  const std::vector<std::string_view> lines = core::split_lines(text);
  const uint64_t count = lines.size();
  if (count == 0) return "(empty file)";
  const uint64_t first = std::max<uint64_t>(start_line.value_or(1), 1);
  if (first > count) return "The file has only " + std::to_string(count) + " lines.";
  const uint64_t last = std::min(end_line.value_or(count), count);
  std::string out;
  uint64_t written = 0;
  for (uint64_t n = first; n <= last; ++n) {
    if (written == kMaxLines || out.size() > kMaxBytes) {
      out += "… truncated; the file has " + std::to_string(count) +
             " lines. Read the rest with start_line=" + std::to_string(n) + ".\n";
      break;
    }
    append_numbered(out, n, lines[n - 1]);
    ++written;
  }
  return out;
}

Result<std::string> read_file(const std::filesystem::path& root, std::string_view path,
                              std::optional<uint64_t> start_line,
                              std::optional<uint64_t> end_line) {
  auto resolved = resolve_path(root, path);
  if (!resolved) return resolved.error();
  auto text = platform::read_text_file(*resolved);
  if (!text) return text.error();
  return format_lines(*text, start_line, end_line);
}

}  // namespace ai::tools
