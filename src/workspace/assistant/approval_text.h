// What a card waiting for approval shows of the text it approves: all of it, however long.
// The text is revealed (what would draw nothing or turn its neighbours around shows as an
// escape) and cut in pieces at its line feeds and, within a longer line, every
// `kPieceBytes` at a character boundary outside an escape, so that no piece is long
// enough for a text element to leave part of it out. A text of few pieces is one element
// in a box that scrolls; a longer one is a list that builds only the pieces in view, in
// a box of the same bounded height.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/elements/variable_list.h"

namespace workspace::assistant {

struct ApprovalText {
  static constexpr size_t kPieceBytes = 1000;
  // Up to this many pieces (and `kWholeBytes`) the text is one element.
  static constexpr size_t kWholePieces = 40;
  static constexpr size_t kWholeBytes = 16 * 1024;

  // The text as given, to tell when the card's text changes.
  std::string source;
  // The revealed text with one line feed between pieces, its escapes' byte ranges, and
  // the pieces' [start, end) in it.
  std::string shown;
  std::vector<std::pair<size_t, size_t>> escapes;
  std::vector<std::pair<size_t, size_t>> pieces;
  // The line count of the source.
  size_t lines = 0;
  // Where the list of a long text stands.
  gui::ListState list{0, 17};

  static ApprovalText of(std::string source);
  bool whole() const { return pieces.size() <= kWholePieces && shown.size() <= kWholeBytes; }
};

// The box holding the text of the card of `call_id`.
gui::AnyElement approval_text_box(std::shared_ptr<const ApprovalText> text,
                                  const std::string& call_id);

}  // namespace workspace::assistant
