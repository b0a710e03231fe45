/*
 * Applies edits by copying the untouched text between them and putting each replacement in its
 * place, front to back. Line and column positions become byte offsets through an index of line
 * starts built once per text.
 */
#include "lsp/text_edits.h"

#include <algorithm>

namespace lsp {
namespace {

// Byte offsets of a text's line starts, for turning positions into offsets.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }

  size_t offset(Position position) const {
    if (position.line >= starts_.size()) return text_.size();
    const size_t start = starts_[position.line];
    size_t end = position.line + 1 < starts_.size() ? starts_[position.line + 1] - 1 : text_.size();
    if (end > start && text_[end - 1] == '\r') --end;
    return start + byte_column(text_.substr(start, end - start), position.character);
  }

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

}  // namespace

std::vector<TextEdit> sorted_edits(std::vector<TextEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    return a.range.start < b.range.start;
  });
  return edits;
}

std::string apply_edits(std::string_view text, std::vector<TextEdit> edits) {
  const LineIndex index(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  // Building the result front to back gives what applying last to first gives.
  for (const TextEdit& edit : sorted_edits(std::move(edits))) {
    // An offset before `copied` would make the subtraction below wrap around; an edit whose end
    // lies before its start becomes an insertion.
    const size_t start = std::max(index.offset(edit.range.start), copied);
    const size_t end = std::max(index.offset(edit.range.end), start);
    out.append(text.substr(copied, start - copied));
    out += edit.new_text;
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace lsp
