// The online catalogue of extensions: "catalog.json", a JSON array of entries, fetched
// afresh whenever it is needed (nothing is cached on disk).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace workspace::extensions_page {

// One extension the catalogue offers.
struct CatalogEntry {
  // In the add-extension grammar, normally "owner/repo".
  std::string repo;
  std::string id;
  std::string name;
  std::string description;
  std::string author;
  bool operator==(const CatalogEntry&) const = default;
};

// The largest catalogue read.
inline constexpr size_t kMaxCatalogBytes = size_t{10} << 20;

// Reads the catalogue's text; one bad element makes the whole of it invalid.
Result<std::vector<CatalogEntry>> parse_catalog(std::string_view text);

// Fetches and reads the catalogue; blocking, for the background executor.
Result<std::vector<CatalogEntry>> fetch_catalog();

}  // namespace workspace::extensions_page
