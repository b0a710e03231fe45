// A stored chat as the chat store's thread holds it: the chat's members but "history"
// and "entries", whose elements stay in the file (held open, so the version read stays
// readable when the file is replaced) and are read one by one when asked for. Also the
// splitting of a JSON text into those parts, and the writing of a text whose arrays take
// some elements from where they are held: the compact text that `to_compact` makes of
// the same value, so a chat written this way reads as any other.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/json.h"
#include "core/result.h"
#include "platform/held_file.h"

namespace ai::store {

// Where the JSON text of one element lies: a span of one of its chat's sources.
struct Piece {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t source = 0;
};

// What pieces are read from: a held file, or a text kept in memory (an element whose
// write failed, or one of a file read another way).
struct PieceSource {
  std::shared_ptr<const platform::HeldFile> file;
  std::string text;
};

// The arrays a chat keeps in pieces.
enum class HeldArray : uint8_t { History, Entries };

class HeldChat {
 public:
  // The chat value: "history" and "entries" are empty arrays here when held as pieces
  // (both always are, unless the value is no object or has them as something else).
  Json rest;

  const std::vector<Piece>& pieces(HeldArray array) const {
    return array == HeldArray::History ? history_ : entries_;
  }
  std::vector<Piece>& pieces(HeldArray array) {
    return array == HeldArray::History ? history_ : entries_;
  }
  Result<std::string> text(const Piece& piece) const;
  Result<Json> parse(const Piece& piece) const;

  // A new source and its index.
  uint32_t add_source(PieceSource source);
  // The elements of `array` (a JSON array, left empty) as pieces of a new source kept in
  // memory; none for anything but an array.
  std::vector<Piece> keep_in_memory(Json& array);
  // The chat value with every element parsed back in place.
  Result<Json> whole() const;

 private:
  std::vector<Piece> history_;
  std::vector<Piece> entries_;
  std::vector<PieceSource> sources_;
};

// Past the JSON value that starts at `at`: brackets are matched and strings skipped,
// nothing else is checked (the parse of the parts does); none when the text ends first.
std::optional<size_t> json_value_end(std::string_view text, size_t at);
// Past the JSON white space from `at`.
size_t skip_json_space(std::string_view text, size_t at);

// The spans of an object's array members, found without parsing the text. `split`
// gives, for the object at the top of `text` (or inside its member `inner` when
// given), the elements of each array member named in `arrays`, and the text with those
// arrays emptied. None when the text is not shaped so (another JSON, a key with an
// escape or given twice, or no JSON at all): such a text is parsed whole instead.
struct SplitText {
  std::string skeleton;
  // By member name: (offset, size) of each element in `text`.
  std::map<std::string, std::vector<std::pair<uint64_t, uint32_t>>, std::less<>> arrays;
};
std::optional<SplitText> split(std::string_view text, std::optional<std::string_view> inner,
                               const std::vector<std::string_view>& arrays);

// What one array of a written text is made of, element by element: the piece at a
// position of the held chat's array, or (none) the next element of the value's own
// array. Empty: the value's own array as it is.
using ArraySources = std::vector<std::optional<size_t>>;

// One object member whose array is composed.
struct ComposedArray {
  std::string_view name;
  HeldArray held;
  const ArraySources* sources;
};

// The compact text of `value`, an object; in the object at member `inner` of it (or in
// `value` itself), the members named in `composed` take their elements as their
// sources say. Gives where each of their elements lies in the text. An error when a
// source names a piece `held` does not have or cannot read.
struct ComposedText {
  std::string text;
  std::map<HeldArray, std::vector<std::pair<uint64_t, uint32_t>>> arrays;
};
Result<ComposedText> compose(const Json& value, std::optional<std::string_view> inner,
                             const std::vector<ComposedArray>& composed, const HeldChat* held);

}  // namespace ai::store
