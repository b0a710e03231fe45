// The line diff of two texts (the input cut at its first NUL): the kept and removed
// lines are the old text, the kept and added lines the new one.
#include <string>

#include "core/split.h"
#include "fuzz_input.h"
#include "text/diff.h"

namespace {

std::string side(const text::LineDiff& d, text::DiffLine::Kind other) {
  std::string out;
  for (const text::DiffLine& line : d.lines) {
    if (line.kind == other) continue;
    out += line.text;
    out += '\n';
  }
  return out;
}

// The lines of a text as the diff reads them, each with a "\n".
std::string lines_of(std::string_view text) {
  std::string out;
  for (std::string_view line : core::split_lines(text)) out.append(line).push_back('\n');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::text(data, size);
  size_t cut = std::min(input.find('\0'), input.size());
  std::string_view old_text = input.substr(0, cut);
  std::string_view new_text = input.substr(std::min(cut + 1, input.size()));
  text::LineDiff d = text::diff_lines(old_text, new_text);
  size_t added = 0, removed = 0;
  for (const text::DiffLine& line : d.lines) {
    added += line.kind == text::DiffLine::Kind::Added;
    removed += line.kind == text::DiffLine::Kind::Removed;
  }
  fuzz::check(added == d.added && removed == d.removed, "the counts disagree with the lines");
  fuzz::check(side(d, text::DiffLine::Kind::Added) == lines_of(old_text), "old text lost");
  fuzz::check(side(d, text::DiffLine::Kind::Removed) == lines_of(new_text), "new text lost");
  text::hunks(d.lines, 3);
  return 0;
}
