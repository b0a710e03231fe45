// A project folder in the temporary directory for tests of the agent's tools, removed
// when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace test_support {

class TempProject {
 public:
  TempProject() { std::filesystem::create_directory(root_); }

  // The project root; its parent folder (outside the project) is `outside()`.
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& outside() const { return base_.path(); }

  // Writes `content` to `relative` under the root, creating folders.
  std::filesystem::path write(const std::string& relative, std::string_view content) const {
    std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    write_all(file, std::string(content));
    return file;
  }
  std::filesystem::path mkdir(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
    return root_ / relative;
  }
  // A symbolic link at `relative` under the root pointing to `target` as given.
  void link(const std::string& relative, const std::filesystem::path& target) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::filesystem::create_symlink(target, root_ / relative);
  }
  std::string read(const std::filesystem::path& file) const { return read_all(file); }

 private:
  TempDir base_;
  std::filesystem::path root_ = base_ / "proj";
};

}  // namespace test_support
