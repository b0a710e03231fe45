/*
 * Downloads the catalogue into memory and turns its JSON into a list of entries, all or nothing.
 * The body is gathered under a size cap, checked as UTF-8, then measured for nesting before the
 * parser sees it. Each element of the parsed array may take one of two shapes: a plain array of
 * strings or an object with named fields. A failure comes back as a sentence that tells the cause.
 */
#include "workspace/extensions_page/catalog.h"

#include <nlohmann/json.hpp>

#include <set>

#include "core/json.h"
#include "core/json_depth.h"
#include "text/utf8.h"
#include "workspace/extensions_page/download.h"

namespace workspace::extensions_page {

namespace {

using core::Json;

// The order is shared with field(): the key at position i must name the member returned there for
// i. The first three are required.
constexpr const char* kKeys[] = {"repo", "id", "name", "description", "author"};

std::string* field(CatalogEntry& e, size_t index) {
  std::string* fields[] = {&e.repo, &e.id, &e.name, &e.description, &e.author};
  return fields[index];
}

Result<CatalogEntry> read_entry(const Json& element, size_t index) {
  CatalogEntry entry;
  const std::string where = "entry " + std::to_string(index) + ": ";
  // The array form goes by position: ["a/b", "x", "X"] fills repo, id and name and leaves the
  // other two empty. Values past the fifth are ignored, even when they aren't strings.
  if (element.is_array()) {
    if (element.size() < 3) return err(where + "it needs repo, id and name");
    for (size_t i = 0; i < 5 && i < element.size(); ++i) {
      if (!element[i].is_string())
        return err(where + "value " + std::to_string(i) + " isn't a string");
      *field(entry, i) = element[i].get<std::string>();
    }
    return entry;
  }
  if (!element.is_object()) return err(where + "it isn't an object");
  for (size_t i = 0; i < 5; ++i) {
    auto it = element.find(kKeys[i]);
    if (it == element.end()) {
      // Only description and author may be absent, and then stay empty. Present but null is still
      // an error, as null isn't a string.
      if (i < 3) return err(where + "missing field `" + std::string(kKeys[i]) + "`");
      continue;
    }
    if (!it->is_string()) return err(where + "`" + std::string(kKeys[i]) + "` isn't a string");
    *field(entry, i) = it->get<std::string>();
  }
  return entry;
}

}  // namespace

Result<std::vector<CatalogEntry>> parse_catalog(std::string_view text) {
  // The reader keeps the last of two equal keys; a key seen twice in one object is
  // noted here and makes the catalogue invalid.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  if (!core::json_depth_within(text, core::kMaxJsonDepth))
    return err("The catalog is invalid: it nests more than " + std::to_string(core::kMaxJsonDepth) +
               " levels deep");
  Json doc;
  try {
    doc = Json::parse(text, [&](int, Json::parse_event_t event, Json& parsed) {
      if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
      if (event == Json::parse_event_t::object_end && !open_objects.empty())
        open_objects.pop_back();
      // Each open object has its own set, so {"a": {"a": 1}} passes while {"a": 1, "a": 2} is
      // noted. Only the first duplicate is kept for the message.
      if (event == Json::parse_event_t::key && !open_objects.empty() &&
          !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate)
        duplicate = parsed.get<std::string>();
      return true;
    });
  } catch (const Json::exception& e) {
    return err("The catalog is invalid: " + std::string(e.what()));
  }
  if (duplicate) return err("The catalog is invalid: duplicate field `" + *duplicate + "`");
  if (!doc.is_array()) return err("The catalog is invalid: it isn't a JSON array");
  std::vector<CatalogEntry> entries;
  for (size_t i = 0; i < doc.size(); ++i) {
    auto entry = read_entry(doc[i], i);
    if (!entry) return err("The catalog is invalid: " + entry.message());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

Result<std::vector<CatalogEntry>> fetch_catalog() {
  std::string body;
  bool too_large = false;
  GetOutcome got = get(catalog_url(), [&](std::string_view piece) {
    // Tested before appending, so the body never grows past the cap.
    if (body.size() + piece.size() > kMaxCatalogBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  if (got.error.empty() && got.status == 404) return err("The catalog isn't published yet.");
  if (!got.error.empty()) return err("Couldn't load the catalog: " + got.error);
  if (got.status < 200 || got.status >= 300)
    return err("Couldn't load the catalog: the server answered with status " +
               std::to_string(got.status));
  // Stopping the sink counts as a normal end of the body, so only this flag tells a cut catalogue
  // from a whole one.
  if (too_large) return err("Couldn't load the catalog: it is larger than 10 MiB");
  if (!text::is_valid_utf8(body)) return err("Couldn't load the catalog: it isn't UTF-8 text");
  return parse_catalog(body);
}

}  // namespace workspace::extensions_page
