#include "workspace/folders.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/temporaries.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace {

namespace {

bool ascii_only(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The sort key: ASCII names lower-cased byte by byte (most names), others by Unicode.
std::string sort_key(std::string_view name) {
  if (!ascii_only(name)) return text::to_lower(name);
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// A folder's usable entries as listed, and the order the tree shows them in.
struct SortedListing {
  struct Listed {
    std::string name;
    bool is_dir = false;
  };
  std::vector<Listed> entries;
  std::vector<uint32_t> order;
};

SortedListing list_sorted(const std::filesystem::path& folder) {
  SortedListing out;
  std::vector<std::string> keys;
  for (platform::ListedEntry& listed : platform::list_folder_shown(folder)) {
    if (listed.name == ".DS_Store" || !text::is_valid_utf8(listed.name)) continue;
    bool is_dir = listed.kind == platform::ListedEntry::Kind::Directory;
    if (listed.kind == platform::ListedEntry::Kind::Link) {
      std::error_code ec;
      is_dir = std::filesystem::is_directory(folder / listed.name, ec);
    }
    keys.push_back(sort_key(listed.name));
    out.entries.push_back({std::move(listed.name), is_dir});
  }
  out.order.resize(out.entries.size());
  for (uint32_t i = 0; i < out.order.size(); ++i) out.order[i] = i;
  // Stable: entries equal under both keys keep the order the system listed them in.
  std::stable_sort(out.order.begin(), out.order.end(), [&](uint32_t a, uint32_t b) {
    if (out.entries[a].is_dir != out.entries[b].is_dir) return out.entries[a].is_dir;
    return keys[a] < keys[b];
  });
  return out;
}

std::vector<DirEntry> entries_of(const std::filesystem::path& folder, SortedListing& sorted) {
  std::vector<DirEntry> out;
  out.reserve(sorted.order.size());
  for (uint32_t i : sorted.order) {
    SortedListing::Listed& e = sorted.entries[i];
    std::filesystem::path path = folder / e.name;
    out.push_back({gui::SharedString(std::move(e.name)), std::move(path), e.is_dir});
  }
  return out;
}

// The kept entries of one folder name the same entries in the same order; their paths
// all lie in that folder, so their names tell them apart.
bool same_entries(const std::vector<DirEntry>& kept, const SortedListing& sorted) {
  if (kept.size() != sorted.order.size()) return false;
  for (size_t i = 0; i < kept.size(); ++i) {
    const SortedListing::Listed& e = sorted.entries[sorted.order[i]];
    if (kept[i].is_dir != e.is_dir || kept[i].name.view() != e.name) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path folder_key(const std::filesystem::path& folder) {
  std::filesystem::path key;
  for (const std::filesystem::path& element : folder)
    if (!element.empty() && element != ".") key /= element;
  // "." and "./" are one folder too; only an empty path stays empty.
  if (key.empty()) return folder.empty() ? folder : std::filesystem::path(".");
  return key;
}

namespace {

// The next component of a folder's key at or after `it`.
std::filesystem::path::iterator key_component(std::filesystem::path::iterator it,
                                              std::filesystem::path::iterator end) {
  while (it != end && (it->empty() || *it == ".")) ++it;
  return it;
}

}  // namespace

bool FolderKeyLess::operator()(const std::filesystem::path& a,
                               const std::filesystem::path& b) const {
  auto ia = key_component(a.begin(), a.end());
  auto ib = key_component(b.begin(), b.end());
  for (; ia != a.end() && ib != b.end();
       ia = key_component(++ia, a.end()), ib = key_component(++ib, b.end())) {
    if (const int order = ia->native().compare(ib->native()); order != 0) return order < 0;
  }
  return ia == a.end() && ib != b.end();
}

std::vector<DirEntry> read_dir_sorted(const std::filesystem::path& folder) {
  SortedListing sorted = list_sorted(folder);
  return entries_of(folder, sorted);
}

std::vector<ChangedListing> relist_changed(const std::vector<KeptListing>& kept) {
  std::vector<ChangedListing> out;
  for (const auto& [folder, was] : kept) {
    // Compared before any entry is built: a pass over a large folder that did not change
    // allocates little, and the pool threads' heaps do not grow with each pass.
    SortedListing sorted = list_sorted(folder);
    if (was && same_entries(*was, sorted)) continue;
    out.push_back({folder, was, entries_of(folder, sorted)});
  }
  return out;
}

}  // namespace workspace
