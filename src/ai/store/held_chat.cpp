/*
 * Scans a chat's JSON for the byte spans of its array elements, so that these can stay unparsed,
 * and builds a chat's text again from such elements. `split` gives the spans and a skeleton with
 * the arrays emptied; a `Piece` then names a span within one source of a `HeldChat`, which fetches
 * its text or parses it on request. `compose` goes the other way: it copies held pieces and fresh
 * elements into one text and reports where each landed, in the same offset and size form that
 * `split` gives. A piece has meaning only with the `HeldChat` whose source list it indexes.
 */
#include "ai/store/held_chat.h"

#include <algorithm>
#include <set>

#include "core/json_depth.h"

namespace ai::store {
namespace {

using Span = std::pair<uint64_t, uint32_t>;

// Past the closing quote of the string that opens at `at`.
std::optional<size_t> string_end(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return std::nullopt;
}

// `key` is a view into the scanned text, without its quotes, and `at` to `end` is the value's
// half-open range there; the text has to outlive the member.
struct Member {
  std::string_view key;
  size_t at = 0;
  size_t end = 0;
};

// The members of the object that opens at `at`, and where it ends; none when a key has an
// escape (two spellings of one name) or is given twice.
std::optional<std::pair<std::vector<Member>, size_t>> object_members(std::string_view text,
                                                                     size_t at) {
  std::vector<Member> out;
  std::set<std::string_view> keys;
  at = skip_json_space(text, at + 1);
  if (at < text.size() && text[at] == '}') return std::pair(out, at + 1);
  for (;;) {
    // Reached again after each comma, so a trailing comma as in {"a":1,} is refused here: a brace
    // stands where a key must open.
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    std::optional<size_t> key_end = string_end(text, at);
    if (!key_end) return std::nullopt;
    // `key_end` is past the closing quote, hence the 2: for "id" opening at 5 it is 9, and the key
    // is the 2 characters from 6.
    std::string_view key = text.substr(at + 1, *key_end - at - 2);
    if (key.find('\\') != std::string_view::npos || !keys.insert(key).second) return std::nullopt;
    at = skip_json_space(text, *key_end);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    at = skip_json_space(text, at + 1);
    std::optional<size_t> end = json_value_end(text, at);
    if (!end) return std::nullopt;
    out.push_back({key, at, *end});
    at = skip_json_space(text, *end);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '}') return std::pair(std::move(out), at + 1);
    if (text[at] != ',') return std::nullopt;
    at = skip_json_space(text, at + 1);
  }
}

// The elements of the array that opens at `at`, with nothing but white space and single
// commas between them.
std::optional<std::vector<Span>> array_elements(std::string_view text, size_t at) {
  std::vector<Span> out;
  at = skip_json_space(text, at + 1);
  if (at < text.size() && text[at] == ']') return out;
  for (;;) {
    // A missing element, as in [1,] or [,1], gives no end here, because a scalar of no length is
    // refused.
    std::optional<size_t> end = json_value_end(text, at);
    if (!end) return std::nullopt;
    out.emplace_back(at, static_cast<uint32_t>(*end - at));
    at = skip_json_space(text, *end);
    if (at >= text.size()) return std::nullopt;
    if (text[at] == ']') return out;
    if (text[at] != ',') return std::nullopt;
    at = skip_json_space(text, at + 1);
  }
}

// The pointer is into `members` and lasts only as long as that vector is left unchanged.
const Member* find_member(const std::vector<Member>& members, std::string_view key) {
  auto it =
      std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
  return it == members.end() ? nullptr : &*it;
}

}  // namespace

// Returns the text's size when nothing but white space is left, so callers compare the result with
// the size before reading a character.
size_t skip_json_space(std::string_view text, size_t at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
    ++at;
  return at;
}

std::optional<size_t> json_value_end(std::string_view text, size_t at) {
  if (at >= text.size()) return std::nullopt;
  const char first = text[at];
  if (first == '"') return string_end(text, at);
  if (first == '{' || first == '[') {
    const size_t close = core::walk_json_brackets(text, at, [](size_t depth) { return depth > 0; });
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
  }
  // A number or literal runs up to the next delimiter without being checked: a misspelt `tru` gets
  // an end here and fails when it is parsed.
  size_t i = at;
  while (i < text.size() && std::string_view(",]} \t\r\n{[\"").find(text[i]) == std::string::npos)
    ++i;
  if (i == at) return std::nullopt;
  return i;
}

Result<std::string> HeldChat::text(const Piece& piece) const {
  if (piece.source >= sources_.size()) return err("the chat lost a part");
  // A source with a file is read from it and its `text` ignored; otherwise the piece is a range of
  // the text in memory.
  const PieceSource& source = sources_[piece.source];
  if (source.file) return source.file->read(piece.offset, piece.size);
  if (piece.offset + piece.size > source.text.size()) return err("the chat lost a part");
  return source.text.substr(piece.offset, piece.size);
}

Result<Json> HeldChat::parse(const Piece& piece) const {
  Result<std::string> text = this->text(piece);
  if (!text.ok()) return text.error();
  return parse_json(*text);
}

// Sources are only ever appended, so the indexes that earlier pieces carry stay valid.
uint32_t HeldChat::add_source(PieceSource source) {
  sources_.push_back(std::move(source));
  return static_cast<uint32_t>(sources_.size() - 1);
}

// The elements' texts are run together without separators, since each piece has its own offset and
// size: [1,"ab"] becomes 1"ab" with the pieces (0, 1) and (1, 4). The source index is unknown
// until the text is complete, so it starts as 0 and is filled in at the end.
std::vector<Piece> HeldChat::keep_in_memory(Json& array) {
  std::vector<Piece> out;
  if (!array.is_array()) return out;
  PieceSource kept;
  for (const Json& element : array) {
    std::string text = to_compact(element);
    out.push_back({kept.text.size(), static_cast<uint32_t>(text.size()), 0});
    kept.text += text;
  }
  array = Json::array();
  const uint32_t source = add_source(std::move(kept));
  for (Piece& piece : out) piece.source = source;
  return out;
}

Result<Json> HeldChat::whole() const {
  Json out = rest;
  if (!out.is_object()) return out;
  for (auto [name, array] :
       {std::pair{"history", HeldArray::History}, std::pair{"entries", HeldArray::Entries}}) {
    auto member = out.find(name);
    // Pieces are put back only where `rest` has an array to take them. They are appended, so that
    // array has to be empty beforehand or its elements would come first.
    if (member == out.end() || !member->is_array()) continue;
    for (const Piece& piece : pieces(array)) {
      Result<Json> element = parse(piece);
      if (!element.ok()) return err("The saved chat is damaged: " + element.message());
      member->push_back(std::move(*element));
    }
  }
  return out;
}

std::optional<SplitText> split(std::string_view text, std::optional<std::string_view> inner,
                               const std::vector<std::string_view>& arrays) {
  // Text nested deeper than the limit gives none, before any scanning of members.
  if (!core::json_depth_within(text, core::kMaxJsonDepth)) return std::nullopt;
  const size_t start = skip_json_space(text, 0);
  if (start >= text.size() || text[start] != '{') return std::nullopt;
  auto top = object_members(text, start);
  // Only white space may follow the top object; anything else after its closing brace gives none.
  if (!top || skip_json_space(text, top->second) != text.size()) return std::nullopt;
  SplitText out;
  std::vector<Member> members = std::move(top->first);
  if (inner) {
    const Member* holder = find_member(members, *inner);
    auto inside = holder && text[holder->at] == '{'
                      ? object_members(text, holder->at)
                      : std::optional<std::pair<std::vector<Member>, size_t>>();
    // Taken when the member is missing, is not an object, or is one whose members could not be
    // listed, such as one with a repeated key. The result then has no arrays, unlike a misshapen
    // top object, which gives none.
    if (!inside) {
      // Nothing to split: read as it is, by the parse of the whole text.
      out.skeleton = std::string(text);
      return out;
    }
    // This replaces the vector `holder` points into, so `holder` must not be used from here on.
    members = std::move(inside->first);
  }
  // The arrays' insides, in text order, are left out of the skeleton.
  std::vector<std::pair<size_t, size_t>> cuts;
  for (std::string_view name : arrays) {
    const Member* member = find_member(members, name);
    if (!member || text[member->at] != '[') continue;
    std::optional<std::vector<Span>> elements = array_elements(text, member->at);
    if (!elements) return std::nullopt;
    out.arrays.emplace(std::string(name), std::move(*elements));
    // The brackets stay outside the cut. In {"entries":[1,2],"id":3} the array spans 11 to 16, the
    // cut is 12 to 15, and the skeleton reads {"entries":[],"id":3}, while the elements keep their
    // offsets 12 and 14 in the full text.
    cuts.emplace_back(member->at + 1, member->end - 1);
  }
  // The cuts were collected in the order of `arrays`, but the copy below moves only forward; out
  // of order, `from - at` would wrap around.
  std::sort(cuts.begin(), cuts.end());
  size_t at = 0;
  for (auto [from, to] : cuts) {
    out.skeleton.append(text.substr(at, from - at));
    at = to;
  }
  out.skeleton.append(text.substr(at));
  return out;
}

namespace {

struct Composer {
  const std::vector<ComposedArray>& composed;
  const HeldChat* held;
  ComposedText out;

  // Writes one array and records each element's place in the output, after its comma. With sources
  // {0, none, 2} and an own array [X], the result is held piece 0, then X, then held piece 2.
  Result<void> array(const Json& own, const ComposedArray& how) {
    std::vector<Span>& spans = out.arrays[how.held];
    std::string& text = out.text;
    text += '[';
    auto element = [&](const std::string& piece) {
      if (!spans.empty()) text += ',';
      spans.emplace_back(text.size(), static_cast<uint32_t>(piece.size()));
      text += piece;
    };
    size_t next = 0;
    if (how.sources->empty()) {
      for (const Json& e : own) element(to_compact(e));
      // Marks the own elements as used up, so that the check after the loop passes.
      next = own.size();
    }
    for (const std::optional<size_t>& source : *how.sources) {
      if (!source) {
        if (next >= own.size()) return err("a chat's part is missing");
        element(to_compact(own[next++]));
        continue;
      }
      const std::vector<Piece>* pieces = held ? &held->pieces(how.held) : nullptr;
      if (!pieces || *source >= pieces->size()) return err("a chat's part is missing");
      Result<std::string> piece = held->text((*pieces)[*source]);
      // Held text is copied byte for byte, without a parse.
      if (!piece.ok()) return piece.error();
      element(*piece);
    }
    // An own element that no source called for would be missing from the text, so this is an error
    // rather than a silent loss.
    if (next != own.size()) return err("a chat's part has no place");
    text += ']';
    return {};
  }

  // An object's compact text; inside the member `inner` when given, else here, the
  // composed arrays take their parts.
  Result<void> object(const Json& value, std::optional<std::string_view> inner) {
    out.text += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out.text += ',';
      first = false;
      out.text += to_compact(Json(key));
      out.text += ':';
      const std::string& name = key;
      auto how = std::find_if(composed.begin(), composed.end(),
                              [&](const ComposedArray& c) { return c.name == name; });
      if (inner && key == *inner && member.is_object()) {
        ORV_TRY(object(member, std::nullopt));
      } else if (!inner && how != composed.end() && member.is_array()) {
        ORV_TRY(array(member, *how));
      } else {
        out.text += to_compact(member);
      }
    }
    out.text += '}';
    return {};
  }
};

}  // namespace

// On an error the partly built text is dropped with the composer. If `inner` is given but `value`
// has no object there, the result is the plain compact text with no spans.
Result<ComposedText> compose(const Json& value, std::optional<std::string_view> inner,
                             const std::vector<ComposedArray>& composed, const HeldChat* held) {
  Composer composer{composed, held, {}};
  ORV_TRY(composer.object(value, inner));
  return std::move(composer.out);
}

}  // namespace ai::store
