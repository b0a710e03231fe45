// A project folder in the temporary directory for tests of the agent's tools, removed
// when the test ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace test_support {

class TempProject {
 public:
  TempProject() {
    std::string templ = (std::filesystem::temp_directory_path() / "orvane-tools-XXXXXX").string();
    base_ = ::mkdtemp(templ.data());
    root_ = base_ / "proj";
    std::filesystem::create_directory(root_);
  }
  ~TempProject() {
    std::error_code ec;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(base_, ec);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  // The project root; its parent folder (outside the project) is `outside()`.
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& outside() const { return base_; }

  // Writes `content` to `relative` under the root, creating folders.
  std::filesystem::path write(const std::string& relative, std::string_view content) const {
    std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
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
  std::string read(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path base_;
  std::filesystem::path root_;
};

}  // namespace test_support
