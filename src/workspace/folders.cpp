#include "workspace/folders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/temporaries.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace workspace {

namespace {

std::atomic<size_t> g_folders_listed{0};

// How far in the past a folder's modification time must lie before a listing may be
// trusted to hold until it moves: more than any file system's time step (FAT's is 2 s).
constexpr std::chrono::seconds kSettled{3};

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
  g_folders_listed.fetch_add(1, std::memory_order_relaxed);
  for (platform::ListedEntry& listed : platform::list_folder_shown(folder)) {
    if (listed.name == ".DS_Store") continue;
    bool is_dir = listed.kind == platform::ListedEntry::Kind::Directory;
    if (listed.kind == platform::ListedEntry::Kind::Link) {
      std::error_code ec;
      is_dir = std::filesystem::is_directory(folder / listed.name, ec);
    }
    keys.push_back(sort_key(shown_file_name(listed.name)));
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
    out.push_back({gui::SharedString(shown_file_name(e.name)), std::move(path), e.is_dir});
  }
  return out;
}

// Whether `path` names `name` in its folder: two names may be shown alike, so the real
// bytes are compared.
bool names(const std::filesystem::path& path, std::string_view name) {
  const std::string_view p = path.native();
  return p.size() > name.size() && p.ends_with(name) && p[p.size() - name.size() - 1] == '/';
}

// The kept entries of one folder name the same entries in the same order; their paths
// all lie in that folder, so their names tell them apart.
bool same_entries(const std::vector<DirEntry>& kept, const SortedListing& sorted) {
  if (kept.size() != sorted.order.size()) return false;
  for (size_t i = 0; i < kept.size(); ++i) {
    const SortedListing::Listed& e = sorted.entries[sorted.order[i]];
    if (kept[i].is_dir != e.is_dir || !names(kept[i].path, e.name)) return false;
  }
  return true;
}

// "\x1b"-style text of one byte.
std::string hex_escape(std::string_view prefix, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return std::string(prefix) + kDigits[byte >> 4] + kDigits[byte & 15];
}

}  // namespace

std::string shown_file_name(std::string_view name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7f && u < 0x80;
  });
  if (plain) return std::string(name);
  const std::string text =
      text::is_valid_utf8(name) ? std::string(name) : text::to_utf8_lossy(name);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {  // C1: U+0080–U+009F
      out += hex_escape("\\u00", next);
      ++i;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += hex_escape("\\x", c);
    } else {
      out += text[i];
    }
  }
  return out;
}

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

std::optional<platform::FileStamp> settled_stamp(const std::filesystem::path& folder) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(folder);
  if (!stamp) return std::nullopt;
  const auto settled = std::chrono::duration_cast<std::chrono::nanoseconds>(now - kSettled);
  if (stamp->modified_ns >= settled.count()) return std::nullopt;
  return stamp;
}

std::vector<ChangedListing> relist_changed(const std::vector<KeptListing>& kept,
                                           SeenFolders& seen) {
  std::vector<ChangedListing> out;
  SeenFolders still;
  for (const auto& [folder, was] : kept) {
    // Taken before the folder is read: a change made while it is read moves the stamp.
    const std::optional<platform::FileStamp> stamp = settled_stamp(folder);
    const auto found = seen.find(folder);
    if (stamp && was && found != seen.end() && found->second.stamp == *stamp &&
        found->second.listing.lock() == was) {
      still.emplace(folder, std::move(found->second));
      continue;
    }
    // Compared before any entry is built: a pass over a large folder that did not change
    // allocates little, and the pool threads' heaps do not grow with each pass.
    SortedListing sorted = list_sorted(folder);
    Listing now = was;
    if (!was || !same_entries(*was, sorted)) {
      now = std::make_shared<const std::vector<DirEntry>>(entries_of(folder, sorted));
      out.push_back({folder, was, now});
    }
    if (stamp) still.emplace(folder, SeenFolder{*stamp, now});
  }
  seen = std::move(still);
  return out;
}

std::vector<ChangedListing> relist_changed(const std::vector<KeptListing>& kept) {
  SeenFolders none;
  return relist_changed(kept, none);
}

size_t folders_listed() {
  return g_folders_listed.load(std::memory_order_relaxed);
}

}  // namespace workspace
