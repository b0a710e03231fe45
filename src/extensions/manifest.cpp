/*
 * Reads an extension's TOML description into a `Manifest`, stopping at the first problem. The
 * small readers return an empty `Fail` on success or an error with its source position, and each
 * caller passes a failure straight up. `parse_manifest` turns syntax errors and wrong field types
 * alike into one message that quotes the offending line. `read_manifest` adds the file access and
 * the id check, so text that goes through `parse_manifest` alone can still carry an invalid id.
 * Keys that the readers don't ask for are ignored.
 */
#include "extensions/manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>

#include "core/split.h"
#include "platform/fs.h"
#include "text/utf8.h"

namespace extensions {

namespace {

// A reader failure at a place in the text.
struct ManifestError {
  // Lines and columns count from 1, as toml++ reports them.
  toml::source_position at;
  std::string reason;
};

// Words a value for the "invalid type" message. The optionals are dereferenced unchecked because
// each case has already fixed the node's type; the date and time types share the default.
std::string describe(const toml::node& node) {
  std::ostringstream out;
  switch (node.type()) {
    case toml::node_type::string:
      return "string \"" + std::string(*node.value<std::string_view>()) + "\"";
    case toml::node_type::integer:
      return "integer `" + std::to_string(*node.value<int64_t>()) + "`";
    case toml::node_type::floating_point:
      out << *node.value<double>();
      return "floating point `" + out.str() + "`";
    case toml::node_type::boolean:
      return std::string("boolean `") + (*node.value<bool>() ? "true" : "false") + "`";
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::table:
      return "map";
    default:
      return "date or time";
  }
}

// For `name = 3` the reason reads "invalid type: integer `3`, expected a string", placed at the
// value rather than at the key.
ManifestError wrong_type(const toml::node& node, std::string_view wanted) {
  return {node.source().begin,
          "invalid type: " + describe(node) + ", expected " + std::string(wanted)};
}

using Fail = std::optional<ManifestError>;

// An absent key is no failure and leaves `into` as it was, which is how the defaults in
// `IconsManifest` survive.
Fail read_text(const toml::table& table, std::string_view key, std::string& into) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  auto value = node->value<std::string>();
  if (!node->is_string() || !value) return wrong_type(*node, "a string");
  into = std::move(*value);
  return std::nullopt;
}

// Entries are stored as they are read, so a failure partway leaves `into` partly filled;
// `parse_manifest` then discards the whole manifest.
Fail read_map(const toml::table& table, std::string_view key,
              std::unordered_map<std::string, std::string>& into) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  const toml::table* map = node->as_table();
  if (!map) return wrong_type(*node, "a map");
  for (const auto& [name, value] : *map) {
    if (!value.is_string()) return wrong_type(value, "a string");
    into[std::string(name.str())] = *value.value<std::string>();
  }
  return std::nullopt;
}

// The order of the reads decides which problem is reported when a table has several.
Fail read_icons(const toml::node& node, IconsManifest& icons) {
  const toml::table* table = node.as_table();
  if (!table) return wrong_type(node, "struct IconsManifest");
  for (auto [key, into] :
       {std::pair{"directory", &icons.directory}, std::pair{"open_suffix", &icons.open_suffix},
        std::pair{"file", &icons.file}, std::pair{"folder", &icons.folder}})
    if (auto fail = read_text(*table, key, *into)) return fail;
  if (auto fail = read_map(*table, "file_names", icons.file_names)) return fail;
  if (auto fail = read_map(*table, "file_extensions", icons.file_extensions)) return fail;
  return read_map(*table, "folder_names", icons.folder_names);
}

Fail read_fields(const toml::table& table, Manifest& m) {
  for (auto key : {"id", "name"})
    if (!table.get(key)) return ManifestError{{1, 1}, "missing field `" + std::string(key) + "`"};
  for (auto [key, into] :
       {std::pair{"id", &m.id}, std::pair{"name", &m.name}, std::pair{"version", &m.version},
        std::pair{"description", &m.description}})
    if (auto fail = read_text(table, key, *into)) return fail;
  if (const toml::node* authors = table.get("authors")) {
    const toml::array* list = authors->as_array();
    if (!list) return wrong_type(*authors, "a sequence");
    for (const toml::node& author : *list) {
      if (!author.is_string()) return wrong_type(author, "a string");
      m.authors.push_back(*author.value<std::string>());
    }
  }
  if (const toml::node* icons = table.get("icons")) {
    // Created with its defaults before reading, so an empty `[icons]` table still describes a
    // usable icon set.
    m.icons.emplace();
    if (auto fail = read_icons(*icons, *m.icons)) return fail;
  }
  return std::nullopt;
}

// "TOML parse error at line L, column C", the line with a marker, then the reason.
std::string message_of(std::string_view text, const ManifestError& e) {
  const auto lines = core::split_lines(text);
  // Positions are raised to at least 1, since a zero would wrap around in the `line - 1` and
  // `column - 1` below.
  const size_t line = std::max<size_t>(e.at.line, 1);
  const size_t column = std::max<size_t>(e.at.column, 1);
  const std::string number = std::to_string(line);
  const std::string gutter(number.size(), ' ');
  std::string out = "TOML parse error at line " + number + ", column " + std::to_string(column);
  out += "\n" + gutter + " |\n" + number + " | ";
  // An error position past the last line, as at the end of the text, leaves the quoted line empty.
  if (line <= lines.size()) out += lines[line - 1];
  // For `name = 3` the value starts at column 8, so seven spaces put the marker right under the 3.
  out += "\n" + gutter + " | " + std::string(column - 1, ' ') + "^\n" + e.reason;
  return out;
}

// ASCII only, with no dots, slashes or capitals: "dark-2" passes, while "Dark" and "a/b" fail, as
// does an empty id.
bool valid_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
  toml::table table;
  try {
    // toml++ throws on bad syntax; catching it here lets callers deal with a `Result` alone.
    table = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return err(message_of(text, {e.source().begin, std::string(e.description())}));
  }
  Manifest m;
  if (auto fail = read_fields(table, m)) return err(message_of(text, *fail));
  return m;
}

Result<Manifest> read_manifest(const std::filesystem::path& dir) {
  // A file that can't be read and one that isn't UTF-8 get the same sentence, and neither reaches
  // the parser.
  auto text = platform::read_file(dir / "extension.toml");
  if (!text || !text::is_valid_utf8(*text))
    return err("There's no extension.toml at the top of it.");
  auto manifest = parse_manifest(*text);
  if (!manifest) return err("Its extension.toml is invalid: " + manifest.message());
  // Checked last, so the message can quote an id that was read successfully.
  if (!valid_id(manifest->id))
    return err("\"" + manifest->id +
               "\" isn't a valid id: use lowercase letters, digits, - and _.");
  return manifest;
}

}  // namespace extensions
