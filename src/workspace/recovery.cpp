#include "workspace/recovery.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <system_error>

#include "platform/dirs.h"
#include "platform/fs.h"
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

size_t lines_in(const fs::path& index) {
  Result<std::string> text = platform::read_file(index, size_t{1} << 20);
  if (!text) return 0;
  const std::string& t = *text;
  return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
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
  std::set<std::string> taken = {kIndex, kUnreported};
  std::string index;
  for (const UnsavedText& t : texts) {
    const std::string name = free_name(t, taken);
    ORV_TRY(platform::write_private_file(*folder / name, t.text));
    index += name + "\t" + (t.file ? text::to_utf8_lossy(t.file->native()) : "untitled") + "\n";
  }
  ORV_TRY(platform::write_private_file(*folder / kIndex, index));
  ORV_TRY(platform::write_private_file(*folder / kUnreported, ""));
  return folder;
}

std::optional<std::string> take_recovery_report(const fs::path& recovery) {
  std::vector<fs::path> unreported;
  std::error_code ec;
  for (fs::directory_iterator it(recovery, ec), end; !ec && it != end; it.increment(ec))
    if (fs::exists(it->path() / kUnreported)) unreported.push_back(it->path());
  if (unreported.empty()) return std::nullopt;
  std::sort(unreported.begin(), unreported.end());
  std::string report;
  for (const fs::path& folder : unreported) {
    const size_t files = lines_in(folder / kIndex);
    if (!report.empty()) report += " ";
    report += "Unsaved changes of " + std::to_string(files) + (files == 1 ? " file" : " files") +
              " were kept in \u201c" + text::to_utf8_lossy(folder.native()) + "\u201d.";
    fs::remove(folder / kUnreported, ec);
  }
  return report;
}

}  // namespace workspace
