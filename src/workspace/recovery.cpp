#include "workspace/recovery.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/dirs.h"
#include "platform/fs.h"
#include "platform/temporaries.h"
#include "text/utf8.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndex = "kept.txt";
constexpr const char* kUnreported = ".unreported";

// "2026-12-17-221500": the folders sort by the moment they were made.
std::string moment_name() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char name[32] = "kept";
  if (const std::tm* local = std::localtime(&now))
    std::strftime(name, sizeof name, "%Y-%m-%d-%H%M%S", local);
  return name;
}

Result<fs::path> new_folder(const fs::path& recovery) {
  ORV_TRY(platform::ensure_private_dir(recovery));
  const std::string base = moment_name();
  for (int n = 1; n < 1000; ++n) {
    const fs::path folder = recovery / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) {
      fs::permissions(folder, fs::perms::owner_all, ec);
      return folder;
    }
    if (ec) return err("Can't make “" + folder.string() + "”: " + ec.message() + ".");
  }
  return err("Can't make a folder in “" + recovery.string() + "”.");
}

// The editor's file name, or "Untitled.txt"; " 2", " 3"… before the extension once taken.
std::string free_name(const UnsavedText& text, std::set<std::string>& taken) {
  const fs::path name =
      text.file && text.file->has_filename() ? text.file->filename() : fs::path("Untitled.txt");
  std::string candidate = name.string();
  for (int n = 2; taken.contains(candidate); ++n)
    candidate = name.stem().string() + " " + std::to_string(n) + name.extension().string();
  taken.insert(candidate);
  return candidate;
}

// 16 lower-case hexadecimal digits.
std::string hex16(uint64_t value) {
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[size_t(i)] = "0123456789abcdef"[value & 0xF];
  return out;
}

std::string index_line(const std::string& name, const TextChecksum& sum, std::string_view origin) {
  return name + "\t" + std::to_string(sum.size) + "\t" + hex16(sum.value) + "\t" +
         std::string(origin) + "\n";
}

// What kept.txt records of one text; no size and checksum on a line of an earlier index.
struct IndexEntry {
  std::string name;
  std::optional<TextChecksum> whole;
};

template <class T>
std::optional<T> parse_number(std::string_view field, int base) {
  T value{};
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

// The size and checksum fields at the start of `fields` ("<size>\t<16 hex>\t"), and
// where the path after them begins.
std::optional<std::pair<TextChecksum, size_t>> whole_fields(std::string_view fields) {
  const size_t second = fields.find('\t');
  if (second == std::string_view::npos || fields.size() < second + 18 ||
      fields[second + 17] != '\t')
    return std::nullopt;
  const auto size = parse_number<uint64_t>(fields.substr(0, second), 10);
  const auto sum = parse_number<uint64_t>(fields.substr(second + 1, 16), 16);
  if (!size || !sum) return std::nullopt;
  return std::pair{TextChecksum{*sum, *size}, second + 18};
}

// A line of the index: the name, up to the first TAB that the size and the checksum
// follow (a name may hold a TAB), or up to the first TAB on a line of an earlier index.
std::optional<IndexEntry> parse_index_line(std::string_view line) {
  for (size_t tab = line.find('\t'); tab != std::string_view::npos;
       tab = line.find('\t', tab + 1)) {
    if (tab == 0) continue;
    if (const auto whole = whole_fields(line.substr(tab + 1)))
      return IndexEntry{std::string(line.substr(0, tab)), whole->first};
  }
  const size_t first = line.find('\t');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  return IndexEntry{std::string(line.substr(0, first)), std::nullopt};
}

std::vector<IndexEntry> read_index(const fs::path& folder) {
  std::vector<IndexEntry> entries;
  std::ifstream in(folder / kIndex, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (auto entry = parse_index_line(line)) entries.push_back(std::move(*entry));
  return entries;
}

// Whether the file holds exactly the text `whole` records: its size first, then its bytes.
bool holds(const fs::path& file, const TextChecksum& whole) {
  std::error_code ec;
  if (fs::file_size(file, ec) != whole.size || ec) return false;
  std::ifstream in(file, std::ios::binary);
  TextChecksum sum;
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    sum.add(std::string_view(block, size_t(in.gcount())));
  return sum.size == whole.size && sum.value == whole.value;
}

// Gives each text the index names but the folder lacks the temporary of a killed writer
// that holds it whole: the kill came between its write and its rename.
void finish_whole_temporaries(const fs::path& folder) {
  const std::vector<IndexEntry> index = read_index(folder);
  std::error_code ec;
  std::vector<fs::path> temporaries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const auto writer = platform::temporary_writer(name);
        writer && !platform::process_exists(*writer))
      temporaries.push_back(it->path());
  }
  for (const IndexEntry& entry : index) {
    if (!entry.whole || fs::exists(fs::symlink_status(folder / entry.name, ec))) continue;
    const std::string prefix = "." + entry.name + ".";
    for (const fs::path& temporary : temporaries) {
      const std::string name = temporary.filename().string();
      if (!platform::temp_owner(name, prefix, platform::kTempSuffix)) continue;
      if (!holds(temporary, *entry.whole)) continue;
      fs::rename(temporary, folder / entry.name, ec);
      if (!ec) break;
    }
  }
}

// The texts a folder holds: every file but the index, the mark and a writer's temporary
// (one that was still being written when the program was killed holds no whole text).
size_t texts_in(const fs::path& folder) {
  size_t texts = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool temporary = name.starts_with('.') && name.ends_with(".tmp");
    if (name != kIndex && name != kUnreported && !temporary && it->is_regular_file(ec)) ++texts;
  }
  return texts;
}

}  // namespace

std::optional<fs::path> recovery_dir() {
  const std::optional<fs::path> state = platform::config_dir();
  if (!state) return std::nullopt;
  return *state / "recovery";
}

Result<fs::path> keep_unsaved(const fs::path& recovery, const std::vector<UnsavedText>& texts) {
  if (texts.empty()) return err("There is no unsaved text.");
  auto folder = new_folder(recovery);
  if (!folder) return folder;
  // The mark and the index come first: a kill that follows the signal closely (a session
  // manager's short grace) may stop the writing at any text, and the next start still
  // names the folder and where each text it holds came from.
  ORV_TRY(platform::write_private_file(*folder / kUnreported, ""));
  std::set<std::string> taken = {kIndex, kUnreported};
  std::vector<std::string> names;
  std::string index;
  for (const UnsavedText& t : texts) {
    names.push_back(free_name(t, taken));
    TextChecksum sum;
    sum.add(t.text);
    index +=
        index_line(names.back(), sum, t.file ? text::to_utf8_lossy(t.file->native()) : "untitled");
  }
  ORV_TRY(platform::write_private_file(*folder / kIndex, index));
  for (size_t i = 0; i < texts.size(); ++i)
    ORV_TRY(platform::write_private_file(*folder / names[i], texts[i].text));
  return folder;
}

std::optional<std::string> take_recovery_report(const fs::path& recovery) {
  std::vector<fs::path> unreported;
  std::error_code ec;
  for (fs::directory_iterator it(recovery, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& folder = it->path();
    // What a writer killed part way left is no text of the user's, unless it is whole:
    // listing the folder removes the rest.
    finish_whole_temporaries(folder);
    platform::list_folder_shown(folder);
    if (fs::exists(folder / kUnreported)) {
      unreported.push_back(folder);
    } else if (texts_in(folder) == 0) {
      // Killed before its mark was written: nothing of the user's is there.
      fs::remove(folder / kIndex, ec);
      fs::remove(folder, ec);
    }
  }
  std::sort(unreported.begin(), unreported.end());
  std::string report;
  for (const fs::path& folder : unreported) {
    const size_t files = texts_in(folder);
    fs::remove(folder / kUnreported, ec);
    if (files == 0) {
      // Killed before its first text.
      fs::remove(folder / kIndex, ec);
      fs::remove(folder, ec);
      continue;
    }
    if (!report.empty()) report += " ";
    report += "Unsaved changes of " + std::to_string(files) + (files == 1 ? " file" : " files") +
              " were kept in \u201c" + text::to_utf8_lossy(folder.native()) + "\u201d.";
  }
  if (report.empty()) return std::nullopt;
  return report;
}

}  // namespace workspace
