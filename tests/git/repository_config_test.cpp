// The commands a repository's own configuration names run only once the user trusted
// them: every git the program starts turns them off for that call until then, keeps the
// user's own values of the same keys, and asks before it reaches a remote.
#include <gtest/gtest.h>

#include <map>

#include "git/repository_config.h"
#include "git/runner.h"
#include "git/signatures.h"
#include "git/status.h"
#include "support/git_sandbox.h"

using namespace testing_git;

namespace {

// The user's answers, as the workspace's prompt would give them.
class FakeTrust : public git::ConfigTrust {
 public:
  bool trusted(const git::RepositoryConfig&) override { return yes; }
  bool ask(const git::RepositoryConfig& config) override {
    ++asked;
    asked_for.push_back(config);
    yes = answer;
    return yes;
  }
  bool yes = false;     // what the user said so far
  bool answer = false;  // what the user says when asked
  int asked = 0;
  std::vector<git::RepositoryConfig> asked_for;
};

class RepositoryConfigRun : public ::testing::Test {
 protected:
  void SetUp() override { git::install_config_trust(trust); }
  void TearDown() override { git::install_config_trust(nullptr); }

  // A command line that leaves `file` behind, as a repository's configuration could name.
  std::string touch(const fs::path& file) const { return "touch '" + file.string() + "'"; }

  // A repository with a committed a.txt whose attributes name the filter "x", as it
  // arrives unpacked: git has to look at the file again, through the filter.
  fs::path filtered_repository() {
    const fs::path repo = box.make_repo();
    box.write(repo / "a.txt", "a\n");
    box.write(repo / ".gitattributes", "*.txt filter=x\n");
    box.commit_all(repo, "first");
    return repo;
  }

  // Makes git read a.txt again, as after an unpacking: the index's stat no longer fits.
  void unsettle(const fs::path& repo) {
    fs::last_write_time(repo / "a.txt",
                        fs::last_write_time(repo / "a.txt") + std::chrono::hours(1));
  }

  // The program's reads and the changes a click makes.
  void read_and_change(const fs::path& repo) {
    (void)git::changed_files(repo);
    (void)git::change_totals(repo);
    (void)git::change_signature(repo);
    (void)git::run(repo, {"diff", "--stat"});
    box.write(repo / "a.txt", "b\n");
    (void)git::run_checked(repo, {"add", "-A", "--", "."});
    (void)git::run_checked(repo, {"commit", "-q", "-m", "second"});
    (void)git::run_checked(repo,
                           {"restore", "--source=HEAD~1", "--staged", "--worktree", "--", "a.txt"});
  }

  GitSandbox box;
  fs::path marker = box.root() / "ran";
  std::shared_ptr<FakeTrust> trust = std::make_shared<FakeTrust>();
};

TEST_F(RepositoryConfigRun, AFilterOfTheRepositorysOwnConfigurationRunsOnlyOnceTrusted) {
  struct Case {
    const char* key;
    std::string value;
    bool required;  // a required filter that cannot run fails the file
  };
  const Case cases[] = {
      {"filter.x.clean", touch(marker) + "; cat", true},
      {"filter.x.smudge", touch(marker) + "; cat", false},
      {"filter.x.process", touch(marker) + "; exit 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const fs::path repo = filtered_repository();
    box.git(repo, {"config", c.key, c.value});
    if (c.required) box.git(repo, {"config", "filter.x.required", "true"});
    unsettle(repo);
    fs::remove(marker);
    trust->yes = false;
    read_and_change(repo);
    EXPECT_FALSE(fs::exists(marker));
    // Its status still answers: the file reads as git has it.
    auto files = git::changed_files(repo);
    ASSERT_TRUE(files);
    // Trusted, the same reads run it.
    trust->yes = true;
    unsettle(repo);
    read_and_change(repo);
    EXPECT_TRUE(fs::exists(marker));
    fs::remove_all(repo);
  }
}

// What .git/config includes is the repository's configuration too, whether it lies in
// the project or not, and so is a submodule's own, which git reads on the status above.
TEST_F(RepositoryConfigRun, IncludedFilesAndSubmodulesCountAsTheRepositorys) {
  const fs::path repo = filtered_repository();
  box.write(repo / ".gitconfig", "[filter \"x\"]\n\tclean = " + touch(marker) + "; cat\n");
  box.git(repo, {"config", "include.path", "../.gitconfig"});
  box.git(repo,
          {"config", "includeIf.gitdir:" + (repo / ".git").string() + ".path", "../.gitconfig"});
  unsettle(repo);
  read_and_change(repo);
  EXPECT_FALSE(fs::exists(marker));
  auto config = git::repository_config(repo);
  ASSERT_TRUE(config);
  ASSERT_FALSE(config->commands.empty());
  EXPECT_EQ(config->commands.front().origin, repo / ".gitconfig");
  EXPECT_NE(std::find(config->files.begin(), config->files.end(), repo / ".gitconfig"),
            config->files.end());

  const fs::path inner = filtered_repository();
  const fs::path outer = box.make_repo("outer");
  box.git(outer,
          {"-c", "protocol.file.allow=always", "submodule", "-q", "add", inner.string(), "sm"});
  box.commit_all(outer, "with a submodule");
  box.git(outer / "sm", {"config", "filter.x.clean", touch(marker) + "; cat"});
  // A submodule git finds without .gitmodules is entered all the same.
  box.git(outer, {"rm", "-q", "--cached", ".gitmodules"});
  fs::remove(outer / ".gitmodules");
  unsettle(outer / "sm");
  fs::remove(marker);  // the test's own gits ran it
  ASSERT_TRUE(git::changed_files(outer));
  (void)git::change_signature(outer);
  EXPECT_FALSE(fs::exists(marker));
}

// A filter the user set up (a global "git lfs install") keeps working where the
// repository names its own command under the same name.
TEST_F(RepositoryConfigRun, TheUsersOwnFilterKeepsWorking) {
  const fs::path own = box.root() / "own-ran";
  write_file(box.root() / "home" / ".gitconfig",
             "[filter \"x\"]\n\tclean = " + touch(own) + "; cat\n\trequired = true\n");
  const fs::path repo = filtered_repository();
  fs::remove(own);
  box.git(repo, {"config", "filter.x.clean", touch(marker) + "; cat"});
  unsettle(repo);
  ASSERT_TRUE(git::changed_files(repo));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fs::exists(own));
}

// A fetch there runs the repository's ssh command only when the user trusts it when
// asked; the user's own ssh serves it otherwise.
TEST_F(RepositoryConfigRun, AFetchAsksFirstAndRunsTheRepositorysSshCommandOnlyOnYes) {
  const fs::path bin = box.root() / "bin";
  const fs::path ssh_ran = box.root() / "ssh-ran";
  write_file(bin / "ssh", "#!/bin/sh\n" + touch(ssh_ran) + "\nexit 1\n");
  fs::permissions(bin / "ssh", fs::perms::owner_all);
  box.env().set("PATH", bin.string() + ":" + ::getenv("PATH"));
  const fs::path repo = box.make_repo();
  box.git(repo, {"remote", "add", "origin", "host.example:repo.git"});
  box.git(repo, {"config", "core.sshCommand", touch(marker) + "; false"});

  trust->answer = false;
  EXPECT_FALSE(git::run_checked(repo, {"fetch", "origin"}).ok());
  EXPECT_EQ(trust->asked, 1);
  ASSERT_EQ(trust->asked_for.size(), 1u);
  EXPECT_EQ(trust->asked_for[0].commands,
            (std::vector<git::ConfigCommand>{
                {"core.sshcommand", touch(marker) + "; false", repo / ".git" / "config"}}));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fs::exists(ssh_ran));
  // Reads never ask.
  (void)git::changed_files(repo);
  EXPECT_EQ(trust->asked, 1);

  trust->answer = true;
  (void)git::run_checked(repo, {"fetch", "origin"});
  EXPECT_EQ(trust->asked, 2);
  EXPECT_TRUE(fs::exists(marker));
}

// The other ways a fetch or push could run what the repository names, each off until
// trusted: an upload-pack command for a remote on disk, a proxy command for git://, an
// ext:: address the repository allows itself.
TEST_F(RepositoryConfigRun, ARemotesCommandsOfTheRepositoryRunNothingUnasked) {
  const fs::path bare = box.make_bare();
  struct Case {
    std::vector<std::pair<std::string, std::string>> config;
    std::vector<std::string> run;
  };
  const Case cases[] = {
      {{{"remote.origin.url", bare.string()},
        {"remote.origin.uploadpack", "sh -c '" + touch(marker) + "; git-upload-pack \"$@\"' -"}},
       {"fetch", "origin"}},
      {{{"remote.origin.url", bare.string()},
        {"remote.origin.receivepack", "sh -c '" + touch(marker) + "; git-receive-pack \"$@\"' -"}},
       {"push", "origin", "HEAD:refs/heads/main"}},
      {{{"remote.origin.url", "git://127.0.0.1:1/x"}, {"core.gitProxy", touch(marker)}},
       {"fetch", "origin"}},
      {{{"remote.origin.url", "ext::sh -c touch% " + marker.string()},
        {"protocol.allow", "always"}},
       {"fetch", "origin"}},
      {{{"remote.origin.url", "ext::sh -c touch% " + marker.string()},
        {"protocol.ext.allow", "always"}},
       {"fetch", "origin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.back().first);
    const fs::path repo = box.make_repo();
    box.write(repo / "a.txt", "a\n");
    box.commit_all(repo, "first");
    for (const auto& [key, value] : c.config) box.git(repo, {"config", key, value});
    fs::remove(marker);
    (void)git::run_checked(repo, c.run);
    EXPECT_FALSE(fs::exists(marker));
    fs::remove_all(repo);
  }
}

// The stand-ins, from git's own listing: the user's values of a key stay, and where the
// user has none, what git would use without the key.
TEST(RepositoryCommands, TheUsersValuesAndGitsDefaultsStandInForTheRepositorys) {
  auto entry = [](std::string scope, std::string key, std::string value) {
    return git::ListedEntry{scope, scope == "local" ? "file:/r/.git/config" : "file:/etc/gitconfig",
                            key, value};
  };
  struct Case {
    std::vector<git::ListedEntry> entries;
    std::map<std::string, std::string> env;
    git::EnvEntries off_config;
    git::EnvEntries off_env = {};
  };
  const Case cases[] = {
      {{entry("local", "filter.x.clean", "evil"), entry("local", "filter.x.required", "true")},
       {},
       {{"filter.x.clean", ""}, {"filter.x.required", "false"}}},
      {{entry("global", "filter.lfs.clean", "git-lfs clean -- %f"),
        entry("local", "filter.lfs.clean", "evil")},
       {},
       {{"filter.lfs.clean", "git-lfs clean -- %f"}}},
      {{entry("system", "credential.helper", "cache"), entry("local", "credential.helper", "!evil"),
        entry("local", "credential.https://h.example.helper", "!evil")},
       {},
       {{"credential.helper", ""},
        {"credential.helper", "cache"},
        {"credential.https://h.example.helper", ""}}},
      {{entry("local", "core.sshcommand", "evil")}, {}, {{"core.sshcommand", "ssh"}}},
      {{entry("local", "core.sshcommand", "evil")},
       {{"GIT_SSH", "/opt/my ssh"}},
       {{"core.sshcommand", "'/opt/my ssh'"}}},
      {{entry("local", "core.askpass", "evil")}, {}, {{"core.askpass", ""}}},
      {{entry("local", "http.https://h.example/.proxy", "evil")},
       {{"https_proxy", "http://proxy.example:3128"}},
       {{"http.https://h.example/.proxy", "http://proxy.example:3128"}}},
      {{entry("global", "http.proxy", "http://mine:1"),
        entry("local", "remote.origin.proxy", "evil")},
       {},
       {{"remote.origin.proxy", "http://mine:1"}}},
      {{entry("local", "protocol.allow", "always")}, {}, {{"protocol.ext.allow", "never"}}},
      {{entry("local", "core.gitproxy", "evil for example.com")},
       {},
       {},
       {{"GIT_PROXY_COMMAND", ""}}},
      {{entry("local", "gpg.program", "evil"), entry("local", "merge.x.driver", "evil")},
       {},
       {{"gpg.program", "gpg"}, {"merge.x.driver", "git merge-file --marker-size=%L %A %O %B"}}},
      // A mode is not a command, nor is an entry of a key no program reads.
      {{entry("local", "submodule.s.update", "rebase"), entry("local", "remote.origin.url", "x"),
        entry("local", "core.hookspath", "hooks")},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.back().key);
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    git::RepositoryConfig config = git::commands_of(c.entries, "/r/.git/config", env);
    EXPECT_EQ(config.off_config, c.off_config);
    EXPECT_EQ(config.off_env, c.off_env);
  }
}

}  // namespace
