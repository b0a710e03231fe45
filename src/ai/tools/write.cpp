/*
 * Resolves the target, checks that it lies in one of the roots, reads the text about to be
 * replaced and only then writes. The old text goes back to the caller, and an empty optional means
 * the file is new.
 */
#include "ai/tools/write.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ai/tools/project_paths.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace ai::tools {

Result<std::optional<std::string>> write_project_file(
    const std::vector<std::filesystem::path>& roots, const std::filesystem::path& path,
    std::string_view text) {
  const std::string shown = platform::to_slash(path.filename());
  std::optional<std::filesystem::path> target =
      resolve_links(lexically_normal(std::filesystem::absolute(path)));
  // An unresolved target leaves this false, so the function returns before the target is
  // dereferenced.
  bool inside = false;
  for (const auto& root : roots)
    inside = inside || (target && path_within(*target, canonical_root(root)));
  if (!inside) return err("“" + platform::to_slash(path) + "” is outside the open projects.");

  std::optional<std::string> previous;
  struct stat st;
  if (::stat(target->c_str(), &st) == 0) {
    auto old = platform::read_text_file(*target);
    if (!old) return err("Won't overwrite “" + shown + "”: " + old.message());
    previous = std::move(old).value();
  } else if (errno != ENOENT) {
    // Only ENOENT means a new file; after another error the old content is unknown, so nothing is
    // written.
    return err("Can't write “" + shown + "”: " + std::strerror(errno) + ".");
  }
  std::error_code ec;
  std::filesystem::create_directories(target->parent_path(), ec);
  if (ec) return err("Can't create the folder for “" + shown + "”: " + ec.message() + ".");
  ORV_TRY(platform::write_file_atomic(*target, text));
  return previous;
}

}  // namespace ai::tools
