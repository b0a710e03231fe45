/*
 * Turns the commands named by a repository's git configuration into launches, then into the
 * question that asks the user to trust them. The launches carry the state between the two steps: a
 * mark set on one after the first call shows up in the text built by the second. The text is
 * compared whole, so a change in wording has to be made here too.
 */
#include "workspace/git_trust.h"

#include <gtest/gtest.h>

namespace {

TEST(GitTrustQuestion, NamesEachCommandWithItsKeyAndTheFileItComesFrom) {
  git::RepositoryConfig config;
  config.config_file = "/home/u/demo/.git/config";
  // The second command holds U+202E, which reverses the text shown after it; the question must
  // spell it out as <U+202E>.
  config.commands = {
      {"filter.x.clean", "sh -c 'touch M'", "/home/u/demo/.git/config"},
      {"core.sshcommand", "ssh -o ProxyCommand=\u202Eevil", "/home/u/demo/.gitconfig"},
      {"filter.x.clean", "cat", "/home/u/demo/.gitconfig"},
  };
  std::vector<ai::mcp::ServerLaunch> launches = workspace::git_trust_launches(config);
  ASSERT_EQ(launches.size(), 3u);
  // One key in two files is two commands to the book.
  EXPECT_NE(launches[0].name, launches[2].name);
  launches[1].since = ai::mcp::SinceTrusted::Added;
  gui::PromptRequest asked = workspace::git_trust_question(config.config_file, launches);
  // The name is that of the folder holding .git, here demo.
  EXPECT_EQ(asked.message, "Let \u201cdemo\u201d run the commands its git configuration names?");
  EXPECT_EQ(asked.detail,
            "/home/u/demo/.git/config and the files it includes have git run these commands on "
            "your computer:\n"
            "\nSince you last trusted them, 1 command was added or changed: they are marked "
            "[new] and [changed].\n"
            "\nfilter.x.clean = sh -c 'touch M'\n    from /home/u/demo/.git/config"
            "\n[new] core.sshcommand = ssh -o ProxyCommand=<U+202E>evil\n    from "
            "/home/u/demo/.gitconfig"
            "\nfilter.x.clean = cat\n    from /home/u/demo/.gitconfig"
            "\n\nUntil you trust them, git runs without them: a file a filter converts may show "
            "as changed. Trust them only if you know what they do. A change to one of them asks "
            "again.");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Trust", "Don't Trust"}));
  // Button 1 is "Don't Trust", so both the default answer and cancelling refuse.
  EXPECT_EQ(asked.default_button, 1u);
  EXPECT_EQ(asked.cancelling(), 1u);
}

}  // namespace
