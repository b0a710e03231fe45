// What the element picker brings back from the page: the picked element's tag, id,
// classes, own text, a few attributes, the source hints that framework development
// builds leave in the page and the components that render it; the page script that
// highlights the element under the pointer and answers with the clicked one; and the
// strict reading of its JSON answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace browser {

// One source-location hint: a file as the page knows it and where in it.
struct Source {
  std::string file;
  std::optional<uint64_t> line;
  std::optional<uint64_t> column;
  bool exact = false;
  friend bool operator==(const Source&, const Source&) = default;
};

// One picked element.
struct Picked {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  std::string text;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Source> sources;
  std::vector<std::string> components;
  std::string origin;

  // The page's JSON answer; none when it is not valid or breaks the record's rules.
  static std::optional<Picked> parse(std::string_view json);
};

// The page script of one pick: an expression whose promise settles with the JSON text of
// the clicked element, or null when the pick ends without one.
extern const char* const kPickScript;
inline constexpr const char* kCancelPickScript =
    "window.__orvanePickCancel && window.__orvanePickCancel()";

}  // namespace browser
