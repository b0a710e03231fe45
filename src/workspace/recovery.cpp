#include "workspace/recovery.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <system_error>

#include "core/split.h"
#include "platform/dirs.h"
#include "platform/fatal_files.h"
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
std::optional<KeptEntry> parse_index_line(std::string_view line) {
  for (size_t tab = line.find('\t'); tab != std::string_view::npos;
       tab = line.find('\t', tab + 1)) {
    if (tab == 0) continue;
    if (const auto whole = whole_fields(line.substr(tab + 1)))
      return KeptEntry{std::string(line.substr(0, tab)), whole->first};
  }
  const size_t first = line.find('\t');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  return KeptEntry{std::string(line.substr(0, first)), std::nullopt};
}

// The index is a line a kept text; anything this large is no index a writer made.
constexpr size_t kMaxIndexBytes = size_t{4} << 20;

std::vector<KeptEntry> read_index(const fs::path& folder) {
  // Read as the other state files are: a FIFO or a link to a device in its place is no
  // index, and must not hold up the start that reads it.
  Result<std::string> text = platform::read_file(folder / kIndex, kMaxIndexBytes);
  if (!text.ok()) return {};
  return parse_recovery_index(*text);
}

// Whether the file holds exactly the text `whole` records: its size first, then its bytes.
bool holds(const fs::path& file, const TextChecksum& whole) {
  // A regular file only, and no more of it than the index says the text holds.
  Result<std::string> text = platform::read_file(file, whole.size);
  if (!text.ok() || text->size() != whole.size) return false;
  TextChecksum sum;
  sum.add(*text);
  return sum.value == whole.value;
}

// Gives each text the index names but the folder lacks the temporary of a killed writer
// that holds it whole: the kill came between its write and its rename.
void finish_whole_temporaries(const fs::path& folder) {
  const std::vector<KeptEntry> index = read_index(folder);
  std::error_code ec;
  std::vector<fs::path> temporaries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const auto writer = platform::temporary_writer(name);
        writer && !platform::process_exists(*writer))
      temporaries.push_back(it->path());
  }
  for (const KeptEntry& entry : index) {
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

std::string recovery_index_line(std::string_view name, const TextChecksum& sum,
                                std::string_view origin) {
  return std::string(name) + "\t" + std::to_string(sum.size) + "\t" + hex16(sum.value) + "\t" +
         std::string(origin) + "\n";
}

std::vector<KeptEntry> parse_recovery_index(std::string_view text) {
  std::vector<KeptEntry> entries;
  for (std::string_view line : core::split(text, "\n"))
    if (auto entry = parse_index_line(line)) entries.push_back(std::move(*entry));
  return entries;
}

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
    index += recovery_index_line(names.back(), sum,
                                 t.file ? text::to_utf8_lossy(t.file->native()) : "untitled");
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

namespace {

// What a fatal error keeps, made ready on the UI thread: the names and index paths are
// worked out beforehand, so that the writer only formats numbers and copies bytes.
struct FatalText {
  std::string name;
  std::string origin;
  text::Buffer buffer;
};

struct FatalKeep {
  std::string recovery;
  int64_t utc_offset = 0;
  std::vector<FatalText> texts;
};

std::atomic<FatalKeep*> g_fatal_keep{nullptr};
// Set by the writer before it reads g_fatal_keep: a keep replaced after that is never
// freed, since the writer may be reading it.
std::atomic<bool> g_fatal_writing{false};

// Text assembled in a fixed buffer, for paths; false once it no longer fits.
class FixedPath {
 public:
  bool append(std::string_view text) {
    if (text.size() >= sizeof(bytes_) - size_) return fits_ = false;
    for (const char c : text) bytes_[size_++] = c;
    bytes_[size_] = '\0';
    return fits_;
  }
  bool append_number(uint64_t value, int width = 1) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || n < width);
    char out[20];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return append(std::string_view(out, size_t(n)));
  }
  const char* c_str() const { return bytes_; }
  bool fits() const { return fits_; }
  size_t size() const { return size_; }
  void cut(size_t size) {
    size_ = size;
    bytes_[size_] = '\0';
  }

 private:
  char bytes_[4096] = {};
  size_t size_ = 0;
  bool fits_ = true;
};

// Writes through a fixed block, so that a text of many short lines costs few writes.
class BlockWriter {
 public:
  explicit BlockWriter(int fd) : fd_(fd) {}
  void put(std::string_view data) {
    while (ok_ && !data.empty()) {
      const size_t n = std::min(data.size(), sizeof(g_block) - used_);
      std::copy_n(data.data(), n, g_block + used_);
      used_ += n;
      data.remove_prefix(n);
      if (used_ == sizeof(g_block)) flush();
    }
  }
  bool finish() {
    flush();
    return platform::fatal::finish_file(fd_) && ok_;
  }

 private:
  void flush() {
    ok_ = ok_ && platform::fatal::write_all(fd_, std::string_view(g_block, used_));
    used_ = 0;
  }
  static inline char g_block[64 * 1024];
  int fd_;
  size_t used_ = 0;
  bool ok_ = true;
};

// ".<name>.<pid>.<n>.tmp" in `folder`, as the writers' temporaries are named.
bool temporary_path(FixedPath& path, const FixedPath& folder, std::string_view name, size_t n) {
  path.append(folder.c_str());
  path.append("/.");
  path.append(name);
  path.append(".");
  path.append_number(static_cast<uint64_t>(platform::fatal::process_id()));
  path.append(".");
  path.append_number(n);
  return path.append(platform::kTempSuffix);
}

// Writes through a temporary, then renames it to `name` in `folder`.
template <class Write>
bool write_entry(const FixedPath& folder, std::string_view name, size_t n, const Write& write) {
  FixedPath temporary, final_path;
  if (!temporary_path(temporary, folder, name, n)) return false;
  final_path.append(folder.c_str());
  final_path.append("/");
  if (!final_path.append(name)) return false;
  const int fd = platform::fatal::create_private_file(temporary.c_str());
  if (fd < 0) return false;
  BlockWriter out(fd);
  write(out);
  return out.finish() && platform::fatal::rename_entry(temporary.c_str(), final_path.c_str());
}

// A new folder "<date>-<time>" (then "-2", "-3"…) under the recovery folder.
bool make_fatal_folder(const FatalKeep& keep, FixedPath& folder) {
  if (!folder.append(keep.recovery)) return false;
  if (platform::fatal::make_private_dirs(folder.c_str()) == platform::fatal::Made::Failed)
    return false;
  const platform::fatal::Moment m = platform::fatal::now_at_offset(keep.utc_offset);
  folder.append("/");
  folder.append_number(uint64_t(m.year), 4);
  folder.append("-");
  folder.append_number(uint64_t(m.month), 2);
  folder.append("-");
  folder.append_number(uint64_t(m.day), 2);
  folder.append("-");
  folder.append_number(uint64_t(m.hour), 2);
  folder.append_number(uint64_t(m.minute), 2);
  folder.append_number(uint64_t(m.second), 2);
  const size_t base = folder.size();
  for (uint64_t n = 1; n < 1000 && folder.fits(); ++n) {
    folder.cut(base);
    if (n > 1) {
      folder.append("-");
      folder.append_number(n);
    }
    switch (platform::fatal::make_private_dir(folder.c_str())) {
      case platform::fatal::Made::Now:
        return folder.fits();
      case platform::fatal::Made::Exists:
        continue;
      case platform::fatal::Made::Failed:
        return false;
    }
  }
  return false;
}

void put_number(BlockWriter& out, uint64_t value) {
  FixedPath digits;
  digits.append_number(value);
  out.put(std::string_view(digits.c_str(), digits.size()));
}

}  // namespace

void keep_on_fatal_error(const std::optional<fs::path>& recovery,
                         std::vector<UnsavedBuffer> texts) {
  std::unique_ptr<FatalKeep> next;
  try {
    if (recovery && !texts.empty()) {
      next = std::make_unique<FatalKeep>();
      next->recovery = recovery->string();
      next->utc_offset = platform::fatal::utc_offset_now();
      std::set<std::string> taken = {kIndex, kUnreported};
      for (UnsavedBuffer& t : texts) {
        const UnsavedText named{t.file, {}};
        next->texts.push_back({free_name(named, taken),
                               t.file ? text::to_utf8_lossy(t.file->native()) : "untitled",
                               std::move(t.buffer)});
      }
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  FatalKeep* earlier = g_fatal_keep.exchange(next.release());
  if (!g_fatal_writing.load()) delete earlier;
}

std::vector<std::pair<std::string, std::string>> fatal_keep_texts() {
  std::vector<std::pair<std::string, std::string>> out;
  if (const FatalKeep* keep = g_fatal_keep.load())
    for (const FatalText& t : keep->texts) out.emplace_back(t.origin, t.buffer.text());
  return out;
}

void keep_unsaved_after_fatal_error() {
  if (g_fatal_writing.exchange(true)) return;
  const FatalKeep* keep = g_fatal_keep.load();
  if (!keep || keep->texts.empty()) return;
  FixedPath folder;
  if (!make_fatal_folder(*keep, folder)) return;
  // As keep_unsaved: the mark and the index first, then the texts.
  const int mark = [&] {
    FixedPath path;
    path.append(folder.c_str());
    path.append("/");
    path.append(kUnreported);
    return path.fits() ? platform::fatal::create_private_file(path.c_str()) : -1;
  }();
  if (mark < 0 || !platform::fatal::finish_file(mark)) return;
  const bool indexed = write_entry(folder, kIndex, 0, [&](BlockWriter& out) {
    for (const FatalText& t : keep->texts) {
      TextChecksum sum;
      t.buffer.for_each_piece([&](std::string_view piece) { sum.add(piece); });
      char hex[16];
      uint64_t value = sum.value;
      for (int i = 15; i >= 0; --i, value >>= 4) hex[i] = "0123456789abcdef"[value & 0xF];
      out.put(t.name);
      out.put("\t");
      put_number(out, sum.size);
      out.put("\t");
      out.put(std::string_view(hex, sizeof hex));
      out.put("\t");
      out.put(t.origin);
      out.put("\n");
    }
  });
  if (!indexed) return;
  for (size_t i = 0; i < keep->texts.size(); ++i) {
    const FatalText& t = keep->texts[i];
    (void)write_entry(folder, t.name, i + 1, [&](BlockWriter& out) {
      t.buffer.for_each_piece([&](std::string_view piece) { out.put(piece); });
    });
  }
}

}  // namespace workspace
