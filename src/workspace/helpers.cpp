/*
 * Derives what tabs and the image panel show from file paths. The folder hints work on lists of
 * parent names: for each tab the lists of its namesakes are gathered, then its own tail is
 * lengthened one folder at a time until suffix_is_unique finds no match.
 */
#include "workspace/helpers.h"

#include <array>
#include <system_error>

#include "core/ascii.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "platform/image_header.h"
#include "text/utf8.h"
#include "workspace/project_list.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> parent_names(const fs::path& path) {
  std::vector<std::string> names;
  for (const fs::path& part : path.parent_path())
    names.push_back(text::to_utf8_lossy(part.native()));
  return names;
}

// An n beyond the list's length takes the whole list.
std::string joined_tail(const std::vector<std::string>& names, size_t n) {
  const size_t from = names.size() > n ? names.size() - n : 0;
  std::string out;
  for (size_t i = from; i < names.size(); ++i) {
    if (i > from) out += '/';
    out += names[i];
  }
  return out;
}

}  // namespace

bool is_image_path(const fs::path& path) {
  static constexpr std::array<std::string_view, 9> kExtensions = {
      ".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".tif", ".tiff", ".ico"};
  // A file named just ".png" has no extension by the standard path rules, so it does not count as
  // an image.
  const std::string ext = core::ascii_lower(path.extension().string());
  for (std::string_view e : kExtensions)
    if (ext == e) return true;
  return false;
}

std::string tab_title(const editor::Editor& editor) {
  const std::optional<fs::path>& path = editor::path_of(editor);
  if (!path || path->filename().empty()) return "Untitled";
  return text::to_utf8_lossy(path->filename().native());
}

ImageViewState load_image(const fs::path& path) {
  ImageViewState state;
  state.path = path;
  state.name = path.filename().empty() ? text::to_utf8_lossy(path.native())
                                       : text::to_utf8_lossy(path.filename().native());
  // The error code keeps a missing or unreadable file from throwing; file_size is then left as it
  // was.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (!ec) state.file_size = size;
  state.pixel_size = platform::image::header_size(path);
  return state;
}

// For a/src against b/src, n = 1 compares "src" with "src" and fails, while n = 2 succeeds. With
// no others it is true.
bool suffix_is_unique(const std::vector<std::vector<std::string>>& others,
                      const std::vector<std::string>& mine, size_t n) {
  const std::string own = joined_tail(mine, n);
  for (const auto& other : others)
    if (joined_tail(other, n) == own) return false;
  return true;
}

std::vector<std::optional<std::string>> tab_dir_hints(
    const std::vector<std::optional<fs::path>>& paths) {
  std::vector<std::optional<std::string>> hints;
  for (const auto& p : paths) {
    std::optional<std::string> hint;
    if (p && !p->filename().empty()) {
      std::vector<std::vector<std::string>> others;
      // The same file open in two tabs is no rival, since no folder could tell the two apart.
      for (const auto& q : paths)
        if (q && q->filename() == p->filename() && !editor::same_file_path(*q, *p))
          others.push_back(parent_names(*q));
      if (!others.empty()) {
        const std::vector<std::string> mine = parent_names(*p);
        // The full depth stands when no tail is unique: src/x.cpp beside a/src/x.cpp keeps "src",
        // while the other gets "a/src".
        size_t n = mine.size();
        for (size_t k = 1; k <= mine.size(); ++k) {
          if (suffix_is_unique(others, mine, k)) {
            n = k;
            break;
          }
        }
        std::string text = joined_tail(mine, n);
        // A bare file name has no parents to show and gets no hint, even with namesakes.
        if (!text.empty()) hint = std::move(text);
      }
    }
    // Pushed for every path, hint or not, so indexes match those of the input.
    hints.push_back(std::move(hint));
  }
  return hints;
}

}  // namespace workspace
