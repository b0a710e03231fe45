#include "workspace/recovery.h"

#include <algorithm>
#include <chrono>
#include <ctime>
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
    index +=
        names.back() + "\t" + (t.file ? text::to_utf8_lossy(t.file->native()) : "untitled") + "\n";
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
    // What a writer killed part way left is no text of the user's: listing the folder
    // removes it.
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
