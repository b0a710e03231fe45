// Files made ready ahead: a start's first files are read, indexed and tokenized down to
// the rows first shown on a thread of their own, while the window system starts, and
// their editors take that work instead of doing it before the first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/pairs.h"
#include "platform/fs.h"
#include "text/buffer.h"

namespace editor {

// One file made ready: its text as a buffer, the indentation found in it, the width of
// its widest line, the tokenizer states down to the rows asked for, and the file's stamp
// as it was read.
struct Preloaded {
  std::filesystem::path path;
  text::Buffer buffer;
  std::string indent_unit;
  std::uint64_t widest_columns = 0;
  pairs::LineStates line_states;
  std::optional<platform::FileStamp> disk_stamp;
};

// A file to make ready, and the row its editor first shows.
struct PreloadRequest {
  std::filesystem::path path;
  std::size_t row = 0;
};

// The work of one file, on whatever thread calls it: none when it can't be read as
// text (its editor then reads it and says why).
std::optional<Preloaded> preload_file(const PreloadRequest& request);

// Starts making files ready on a thread of its own, once a run: `list` (called on that
// thread) says which.
void preload(std::function<std::vector<PreloadRequest>()> list);
// The file made ready for `path`, taken once; waits while that thread is still at work
// on it. None when it was not asked for or could not be read.
std::optional<Preloaded> take_preloaded(const std::filesystem::path& path);
// Lets go of whatever was not taken, once the start has opened its files: a file opened
// later is read as it is then, not as it was at start.
void forget_preloaded();

}  // namespace editor
