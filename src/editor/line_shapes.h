// The shaped visible lines of the last frame, each with what it was shaped from. A line
// drawn again with the same text, colouring state, marks and metrics is taken from here
// without being coloured or looked up again: while typing or scrolling that is nearly
// every line of a frame.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/text.h"
#include "syntax/language.h"
#include "syntax/styled_runs.h"
#include "syntax/tokenizer.h"

namespace editor {

// What a short line's shape depends on, borrowed for a lookup.
struct LineShapeSource {
  std::string_view text;
  const syntax::Language* language = nullptr;
  syntax::LineState state;
  std::span<const syntax::DiagnosticMark> marks;
  float scale = 1;
  float font_size = 0;
  gui::Font font;
};

// Last frame's shaped lines by line index, and this frame's as they are made.
class LineShapes {
 public:
  LineShapes() = default;
  LineShapes(LineShapes&&) = default;
  LineShapes& operator=(LineShapes&&) = default;
  // Defined once in the library: a file that only drops one (a test resetting an editor's
  // cache) then links to it rather than relying on the compiler to emit it inline there.
  ~LineShapes();

  // Starts a frame: the lines kept by the last one become the ones found.
  void begin_frame();
  // The last frame's shape of `line` when it was made from the same source, kept for the
  // next frame too; null otherwise.
  std::shared_ptr<const gui::ShapedLine> take(std::size_t line, const LineShapeSource& source);
  // Keeps `shaped`, made from `source`, for the next frame.
  void keep(std::size_t line, const LineShapeSource& source,
            std::shared_ptr<const gui::ShapedLine> shaped);

 private:
  // A kept line and an owned copy of its source.
  struct Entry {
    std::string text;
    const syntax::Language* language = nullptr;
    syntax::LineState state;
    std::vector<syntax::DiagnosticMark> marks;
    float scale = 1;
    float font_size = 0;
    gui::Font font;
    std::shared_ptr<const gui::ShapedLine> shaped;
  };
  static bool same(const Entry& entry, const LineShapeSource& source);

  std::unordered_map<std::size_t, Entry> last_;
  std::unordered_map<std::size_t, Entry> next_;
};

}  // namespace editor
