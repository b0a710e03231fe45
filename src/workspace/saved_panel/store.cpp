/*
 * Keeps each project's groups of saved entries as JSON in a single file and adjusts them when text
 * or paths change. Loading runs from `load_all` through `parse` down to the per-group and per-item
 * readers, and a failure at any level rejects the whole document. `save_groups` reads the file
 * again under a lock, swaps in one root's list and writes the whole map back. Nothing is cached
 * between calls, so the file is the only shared state. `retarget` edits the caller's list in
 * memory, and its changes last only once that list goes to `save_groups`.
 */
#include "workspace/saved_panel/store.h"

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

#include "ai/json.h"
#include "ai/store/reader.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "text/unicode.h"
#include "workspace/servers/lsp_host.h"

namespace workspace::saved_panel {

namespace fs = std::filesystem;
using ai::Json;
using ai::store::Field;

namespace {

Result<std::pair<uint64_t, uint64_t>> read_lines(Json& value) {
  auto count = [](Json& v) { return ai::store::read_count(v); };
  return ai::store::saved_chat::deserialize_pair(value, count, count);
}

Result<Item> item_from_value(Json& value) {
  Item item;
  // The three `Absent::Default` fields are those `item_json` leaves out when unset; the two
  // functions must change together.
  std::array fields = {
      ai::store::value_field("path", item.path, ai::store::read_path),
      ai::store::value_field(
          "lines", item.lines, [](Json& v) { return ai::store::read_optional(v, read_lines); },
          Field::Absent::Default),
      ai::store::value_field("anchor", item.anchor, ai::store::read_text, Field::Absent::Default),
      ai::store::value_field(
          "label", item.label,
          [](Json& v) { return ai::store::read_optional(v, ai::store::read_text); },
          Field::Absent::Default),
  };
  ORV_TRY(ai::store::read_record(value, {"struct Item", "struct Item with 4 elements"}, fields));
  return item;
}

Result<Group> group_from_value(Json& value) {
  Group group;
  std::array fields = {
      ai::store::text_field("name", group.name),
      ai::store::list_field("items", group.items, item_from_value, Field::Absent::Default),
      ai::store::value_field("open", group.open, ai::store::read_yes_no, Field::Absent::Default),
  };
  ORV_TRY(ai::store::read_record(value, {"struct Group", "struct Group with 3 elements"}, fields));
  return group;
}

// Unset lines, an empty anchor and a missing label are omitted. A label that is set but empty is
// still written, so it stays distinct from none.
Json item_json(const Item& item) {
  Json out = Json::object();
  out["path"] = item.path.string();
  if (item.lines) out["lines"] = Json::array({item.lines->first, item.lines->second});
  if (!item.anchor.empty()) out["anchor"] = item.anchor;
  if (item.label) out["label"] = *item.label;
  return out;
}

// Whether saved.json exists but could not be used.
std::string root_text(const fs::path& root) {
  // Storing and looking up both build the map key here; a key made any other way could miss a
  // root's groups.
  return platform::to_slash(root);
}

}  // namespace

std::optional<fs::path> saved_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "saved.json";
}

namespace {

// The keys a group (objects one level in) and an item (two levels in) are read by: one
// of them twice is an error. A root named twice keeps its later value, as the reader
// does, and other keys may repeat, since they are ignored.
bool is_listed_key(size_t object_depth, const std::string& key) {
  static const std::set<std::string> group = {"name", "items", "open"};
  static const std::set<std::string> item = {"path", "lines", "anchor", "label"};
  if (object_depth == 2) return group.count(key) > 0;
  if (object_depth == 3) return item.count(key) > 0;
  return false;
}

Result<Json> parse_saved_json(std::string_view text) {
  // One set of seen keys per object still open, so its size is the nesting depth. Arrays add
  // nothing: the root map is 1, a group 2, an item 3.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  Result<Json> value =
      ai::parse_json_watched(text, [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
        if (event == Json::parse_event_t::object_end && !open_objects.empty())
          open_objects.pop_back();
        if (event == Json::parse_event_t::key && !open_objects.empty()) {
          const std::string& key = parsed.get_ref<const std::string&>();
          // The depth test runs first, so only listed keys are recorded. Each object has its own
          // set, so two items may both have a "path".
          if (is_listed_key(open_objects.size(), key) && !open_objects.back().insert(key).second)
            repeated = true;
        }
        return true;
      });
  if (value.ok() && repeated) return err("a group or an entry names one of its fields twice");
  return value;
}

}  // namespace

std::optional<SavedMap> parse(std::string_view text) {
  auto doc = parse_saved_json(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  SavedMap map;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    auto groups = ai::store::saved_chat::deserialize_list(it.value(), group_from_value);
    if (!groups) return std::nullopt;
    map[it.key()] = std::move(*groups);
  }
  return map;
}

std::optional<std::string> to_text(const SavedMap& map) {
  Json doc = Json::object();
  for (const auto& [root, groups] : map) {
    Json list = Json::array();
    for (const Group& group : groups) {
      Json items = Json::array();
      for (const Item& item : group.items) items.push_back(item_json(item));
      Json g = Json::object();
      g["name"] = group.name;
      g["items"] = std::move(items);
      g["open"] = group.open;
      list.push_back(std::move(g));
    }
    doc[root] = std::move(list);
  }
  // `dump` throws on strings that are not valid UTF-8, which a file path can contain.
  try {
    return doc.dump(2);
  } catch (const Json::exception&) {
    return std::nullopt;  // a path or name that isn't valid text
  }
}

SavedMap load_all() {
  auto file = saved_path();
  if (!file) return {};
  auto data = platform::read_file(*file, kMaxFileBytes);
  if (!data) return {};
  return parse(*data).value_or(SavedMap{});
}

std::vector<Group> load_groups(const fs::path& root) {
  SavedMap map = load_all();
  return take_groups(map, root);
}

// The list is moved out but its key stays, so a second call for the same root gives an empty list.
// A map used this way no longer holds what the file does.
std::vector<Group> take_groups(SavedMap& map, const fs::path& root) {
  auto found = map.find(root_text(root));
  if (found == map.end()) return {};
  return std::move(found->second);
}

Result<void> save_groups(const fs::path& root, const std::vector<Group>& groups) {
  auto file = saved_path();
  if (!file) return {};
  if (!platform::ensure_private_dir(file->parent_path()))
    return err("Can't write “saved.json”: its folder can't be made.");
  // Another window may be writing another project's groups: one of them waits, so that
  // neither writes a map without the other's change.
  platform::FileLock lock = platform::FileLock::beside(*file);
  // Must follow the lock: a map read earlier could lack another window's change and then overwrite
  // it.
  SavedMap map = load_all();
  if (groups.empty())
    map.erase(root_text(root));
  else
    map[root_text(root)] = groups;
  // Made before the file is touched, so a failure here leaves the old one in place.
  auto text = to_text(map);
  if (!text) return err("Can't write “saved.json”: a path in it is not valid text.");
  // What the user had is kept aside rather than replaced by a file without it.
  platform::set_aside_if_unusable(*file, kMaxFileBytes,
                                  [](std::string_view text) { return parse(text).has_value(); });
  return platform::write_file_atomic(*file, *text);
}

std::string unique_group_name(const std::vector<Group>& groups, std::string_view wanted) {
  const auto taken = [&](const std::string& name) {
    return std::any_of(groups.begin(), groups.end(),
                       [&](const Group& g) { return g.name == name; });
  };
  std::string name(wanted);
  // Numbers are added to `wanted` itself, not to the last try: with "Work" and "Work 2" taken, the
  // result is "Work 3".
  for (unsigned n = 2; taken(name); ++n) name = std::string(wanted) + " " + std::to_string(n);
  return name;
}

std::optional<std::pair<uint64_t, uint64_t>> relocate_lines(const Item& item,
                                                            std::string_view text) {
  if (!item.lines) return std::nullopt;
  std::vector<std::string_view> lines;
  // A final newline opens no extra line: "a\nb\n" gives two. Empty text gives none.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const uint64_t count = lines.size();
  auto [first, last] = *item.lines;
  // Only the line is trimmed, so an anchor with outer spaces never matches. `i` must be below
  // `count`; each caller tests that first.
  const auto matches = [&](uint64_t i) { return text::trim(lines[i]) == item.anchor; };
  if (!item.anchor.empty() && count > 1 && (first >= count || !matches(first))) {
    for (uint64_t d = 1; d < count; ++d) {
      std::optional<uint64_t> found;
      // `first >= d` keeps the unsigned subtraction from wrapping; the `count` test matters when
      // the old range starts past the end of the text.
      if (first >= d && first - d < count && matches(first - d))
        found = first - d;
      else if (first + d < count && matches(first + d))
        found = first + d;
      if (found) {
        // Shifts the end by as much as the start, keeping the length: 10 to 12 with the anchor
        // found at 7 becomes 7 to 9. `last` has to be computed before `first` is overwritten.
        last = last + *found - first;
        first = *found;
        break;
      }
    }
  }
  // Line numbers count from zero and the end is inclusive: in five lines, an unmatched 7 to 9
  // becomes 4 to 4. Empty text gives 0 to 0.
  const uint64_t top = count == 0 ? 0 : count - 1;
  return std::pair{std::min(first, top), std::min(last, top)};
}

bool retarget(std::vector<Group>& groups, const fs::path& from, const fs::path& to) {
  bool changed = false;
  for (Group& group : groups)
    for (Item& item : group.items) {
      // The skip below relies on this test: `rest` advances once per component of `from` and would
      // run past the end of a shorter path.
      if (!servers::is_inside(item.path, from)) continue;
      fs::path moved = to;
      auto rest = item.path.begin();
      for (auto f = from.begin(); f != from.end(); ++f) ++rest;
      // Appends what lay below `from`: moving "src/a" to "lib/b" turns "src/a/x.cpp" into
      // "lib/b/x.cpp". An entry equal to `from` has nothing left and becomes `to`.
      for (; rest != item.path.end(); ++rest) moved /= *rest;
      item.path = std::move(moved);
      changed = true;
    }
  return changed;
}

}  // namespace workspace::saved_panel
