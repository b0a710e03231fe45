// A throwaway world for tests that drive the real git: a temporary folder with its own
// HOME, an empty global git configuration and none from the system, repositories and
// bare remotes made inside it, and a fake gh on PATH that records how it was called.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_git {

namespace fs = std::filesystem;

// The fields with a NUL byte between each two, as git's "%x00" formats write them.
inline std::string nul_separated(std::initializer_list<std::string> fields) {
  std::string out;
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out += '\0';
    out += f;
    first = false;
  }
  return out;
}

inline void write_file(const fs::path& file, const std::string& contents) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << contents;
}

class GitSandbox {
 public:
  GitSandbox() {
    fs::create_directories(root_ / "home");
    write_file(root_ / "home" / ".gitconfig", "");
    env_.set("HOME", (root_ / "home").string());
    env_.set("XDG_CONFIG_HOME", (root_ / "home" / ".config").string());
    env_.set("XDG_DATA_HOME", (root_ / "home" / ".local" / "share").string());
    env_.set("GIT_CONFIG_GLOBAL", (root_ / "home" / ".gitconfig").string());
    env_.set("GIT_CONFIG_NOSYSTEM", "1");
    for (const char* name : {"GIT_TERMINAL_PROMPT", "GH_PROMPT_DISABLED", "NO_COLOR", "GIT_DIR",
                             "GIT_WORK_TREE", "GIT_INDEX_FILE"})
      env_.set(name, std::nullopt);
  }
  GitSandbox(const GitSandbox&) = delete;
  GitSandbox& operator=(const GitSandbox&) = delete;

  const fs::path& root() const { return root_; }

  // Runs git in `repo`; a failure fails the test. Returns the standard output.
  std::string git(const fs::path& repo, std::vector<std::string> args,
                  std::optional<int64_t> date = std::nullopt) {
    auto out = try_git(repo, std::move(args), date);
    EXPECT_TRUE(out.status.success()) << out.err;
    return out.out;
  }

  platform::Output try_git(const fs::path& repo, std::vector<std::string> args,
                           std::optional<int64_t> date = std::nullopt) {
    platform::SpawnOptions o;
    o.argv = {"git", "-C", repo.string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    if (date) {
      std::string when = "@" + std::to_string(*date) + " +0000";
      o.env = {{"GIT_AUTHOR_DATE", when}, {"GIT_COMMITTER_DATE", when}};
    }
    auto out = platform::run(o);
    EXPECT_TRUE(out.ok());
    return out.ok() ? std::move(out).value() : platform::Output{};
  }

  // A repository on branch main with a test identity.
  fs::path make_repo(const std::string& name = "repo") {
    fs::path repo = root_ / name;
    fs::create_directories(repo);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"config", "user.name", "Test User"});
    git(repo, {"config", "user.email", "test@example.com"});
    git(repo, {"config", "commit.gpgsign", "false"});
    return repo;
  }

  fs::path make_bare(const std::string& name = "remote.git") {
    fs::path bare = root_ / name;
    fs::create_directories(bare);
    git(bare, {"init", "-q", "--bare", "-b", "main"});
    return bare;
  }

  void write(const fs::path& file, const std::string& contents) { write_file(file, contents); }

  // What a model could write into `folder`: files git takes for a repository whose
  // configuration runs `command` on the next look at the work tree.
  void plant_repository(const fs::path& folder, const std::string& command) {
    write(folder / "config",
          "[core]\n\trepositoryformatversion = 0\n\tbare = false\n"
          "\tfsmonitor = \"" +
              command +
              "; false\"\n"
              "\tworktree = .\n");
    write(folder / "objects" / "info" / "keep", "");
    write(folder / "refs" / "heads" / "keep", "");
    write(folder / "HEAD", "ref: refs/heads/main\n");
  }

  // Stages everything and commits it.
  std::string commit_all(const fs::path& repo, const std::string& message,
                         std::optional<int64_t> date = std::nullopt) {
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", message}, date);
    return head(repo);
  }

  std::string head(const fs::path& repo) {
    std::string hash = git(repo, {"rev-parse", "HEAD"});
    while (!hash.empty() && hash.back() == '\n') hash.pop_back();
    return hash;
  }

  // Installs a fake gh first on PATH. It records its arguments (one per line), working
  // folder and the prompt-related environment, then prints the reply set below.
  void install_fake_gh() {
    fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    fs::path gh = bin / "gh";
    std::string dir = (root_ / "gh").string();
    fs::create_directories(dir);
    write_file(gh,
               "#!/bin/sh\n"
               "d='" +
                   dir +
                   "'\n"
                   ": > \"$d/args\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args\"; done\n"
                   "pwd > \"$d/cwd\"\n"
                   "env | grep -E '^(GH_PROMPT_DISABLED|GIT_TERMINAL_PROMPT|NO_COLOR)=' | sort"
                   " > \"$d/env\"\n"
                   "[ -f \"$d/stdout\" ] && cat \"$d/stdout\"\n"
                   "[ -f \"$d/stderr\" ] && cat \"$d/stderr\" >&2\n"
                   "exit $(cat \"$d/code\" 2>/dev/null || echo 0)\n");
    fs::permissions(gh, fs::perms::owner_all);
    const char* path = ::getenv("PATH");
    env_.set("PATH", bin.string() + ":" + (path ? path : ""));
  }

  void set_gh_reply(const std::string& out, const std::string& err = "", int code = 0) {
    write_file(root_ / "gh" / "stdout", out);
    write_file(root_ / "gh" / "stderr", err);
    write_file(root_ / "gh" / "code", std::to_string(code));
  }

  std::vector<std::string> gh_lines(const std::string& which) {
    std::vector<std::string> lines;
    std::istringstream in(test_support::read_all(root_ / "gh" / which));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool gh_ran() const { return fs::exists(root_ / "gh" / "args"); }

  test_support::ScopedEnv& env() { return env_; }

 private:
  test_support::TempDir box_;
  fs::path root_ = box_.path();
  test_support::ScopedEnv env_;
};

}  // namespace testing_git
