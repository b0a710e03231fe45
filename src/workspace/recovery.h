// Unsaved text kept when a signal ends the program (a logout, a session manager, `kill`):
// nobody is there to answer the question about unsaved editors, so each modified editor's
// text goes to a folder of its own under "recovery" in the state folder instead of being
// lost, and the next start says where it went. Nothing is written over the user's files.
//
// recovery/<date>-<time>-<pid>/ (0700) holds one 0600 file per editor, named after the
// editor's file ("Untitled.txt" for an untitled one; "name 2.ext" when taken), and
// "kept.txt": a line per file, its name, its size in bytes, its checksum (16 hexadecimal
// digits), and the path it was unsaved for ("untitled" for none), TAB between them; a
// line of an earlier index holds the name and the path only. ".unreported" marks a folder
// no start has named yet; it and the index are written before the texts, so that a kill
// soon after the signal still leaves every text that was written named at the next
// start, and a text killed between its write and its rename is known whole by its size
// and checksum.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "text/buffer.h"

namespace workspace {

// Set as an App global by the answer to SIGTERM and SIGHUP just before it quits: the
// quit keeps the unsaved editors' text instead of dropping it.
struct EndedBySignal {
  int signal = 0;
};

// One modified editor's text; no file for an untitled editor.
struct UnsavedText {
  std::optional<std::filesystem::path> file;
  std::string text;
};

// The checksum kept.txt records of a text: 64-bit FNV-1a, fed piece by piece. Takes no
// memory, so the writer after a fatal error computes it too.
struct TextChecksum {
  uint64_t value = 14695981039346656037ULL;
  uint64_t size = 0;
  void add(std::string_view piece) {
    for (const char c : piece) {
      value ^= static_cast<unsigned char>(c);
      value *= 1099511628211ULL;
    }
    size += piece.size();
  }
};

// What kept.txt records of one text: its name in the folder and, on a line of an index
// that records them, the size and checksum of the whole text.
struct KeptEntry {
  std::string name;
  std::optional<TextChecksum> whole;
};

// A line of kept.txt, its line break included.
std::string recovery_index_line(std::string_view name, const TextChecksum& sum,
                                std::string_view origin);

// The entries of a kept.txt text; a line that names no text is passed over.
std::vector<KeptEntry> parse_recovery_index(std::string_view text);

// The "recovery" folder in the state folder; none without a state folder.
std::optional<std::filesystem::path> recovery_dir();

// Writes `texts` to a new folder under `recovery` and returns that folder. Nothing is
// written for no texts.
Result<std::filesystem::path> keep_unsaved(const std::filesystem::path& recovery,
                                           const std::vector<UnsavedText>& texts);

// What a start tells the user of the folders no start has named yet ("Unsaved changes of
// 2 files were kept in “…”."), one sentence per folder holding a kept text; none when
// there are none. A temporary of a killed writer that holds a whole text (its size and
// checksum those the index records for a name not yet there) takes that name and counts;
// other temporaries of a writer killed part way are removed, a folder left with no text
// goes, and the folders count as named from then on.
std::optional<std::string> take_recovery_report(const std::filesystem::path& recovery);

// A modified editor's text for the writer after a fatal error: the buffer shares the
// editor's chunks, which are never written while shared, so it may be read from the
// thread that fails.
struct UnsavedBuffer {
  std::optional<std::filesystem::path> file;
  text::Buffer buffer;
};

// Sets what a fatal error keeps from now on: `texts` in a new folder under `recovery`
// (nothing for no texts or no folder). Called on the UI thread as the texts change;
// what the call cannot make room for leaves the earlier texts set.
void keep_on_fatal_error(const std::optional<std::filesystem::path>& recovery,
                         std::vector<UnsavedBuffer> texts);

// The texts `keep_on_fatal_error` last set, each as the file it names (or "untitled")
// and its text: what a fatal error would write now.
std::vector<std::pair<std::string, std::string>> fatal_keep_texts();

// Writes the texts last set by `keep_on_fatal_error` as `keep_unsaved` does, once per
// process, from any thread, allocating nothing: for the crash handler, after the record,
// and for a signal's quit that has no memory left for a copy of each text.
void keep_unsaved_after_fatal_error();

}  // namespace workspace
