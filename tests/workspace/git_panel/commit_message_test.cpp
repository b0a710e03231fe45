// What the AI commit message sends and keeps: the cleaning of replies, the names of
// files whose contents are withheld, the withholding in git's diff output, and the cut
// of a long diff at a character boundary.
#include <gtest/gtest.h>

#include "git/secrets.h"
#include "support/git_sandbox.h"
#include "support/secret_files.h"
#include "workspace/git_panel/commit_message.h"

namespace {

using namespace workspace::git_panel;

TEST(CommitMessageTest, RepliesAreCleanedIntoAPlainMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"```text\nFix the parser\n```", "Fix the parser"},
      {"  \"\"Add a \"quoted\" word\"\"  ", "Add a \"quoted\" word"},
      {"```", ""},
      {"Explain first\n```\ncode\n```", "Explain first\n```\ncode"},
      {"Subject\n\nBody line\n", "Subject\n\nBody line"},
  };
  for (const auto& [reply, message] : cases)
    EXPECT_EQ(clean_commit_message(reply), message) << reply;
}

TEST(CommitMessageTest, FilesThatMayHoldSecretsAreKnownByName) {
  for (const char* name :
       {".env", ".env.local", "config/ID_RSA", "secrets/server.KEY", "credentials.json", "a/.npmrc",
        "keys/id_ed25519.pub", "store.jks", "my.env"})
    EXPECT_TRUE(git::may_hold_secrets(name, "")) << name;
  for (const char* name : {"credentials.txt", "src/key.cpp", "env/readme.md"})
    EXPECT_FALSE(git::may_hold_secrets(name, "")) << name;
}

TEST(CommitMessageTest, ASecretFilesDiffKeepsOnlyItsHeader) {
  const std::string diff =
      "diff --git a/app.py b/app.py\n"
      "--- a/app.py\n+++ b/app.py\n@@ -1 +1 @@\n-old\n+new\n"
      "diff --git a/deploy/.env.prod b/deploy/.env.prod\n"
      "new file mode 100644\n--- /dev/null\n+++ b/deploy/.env.prod\n@@ -0,0 +1 @@\n+KEY=s3cret\n"
      "diff --git a/b.txt b/b.txt\n@@ -1 +1 @@\n+fine\n"
      "diff --git a/deploy/handle b/deploy/handle\n@@ -0,0 +1,2 @@\n"
      "+-----BEGIN OPENSSH PRIVATE KEY-----\n+b3BlbnNzaC1rZXk=\n";
  const std::string out = withhold_secret_sections(diff);
  EXPECT_EQ(out,
            "diff --git a/app.py b/app.py\n"
            "--- a/app.py\n+++ b/app.py\n@@ -1 +1 @@\n-old\n+new\n"
            "diff --git a/deploy/.env.prod b/deploy/.env.prod\n" +
                std::string(git::kWithheldNotice) +
                "\n"
                "diff --git a/b.txt b/b.txt\n@@ -1 +1 @@\n+fine\n"
                "diff --git a/deploy/handle b/deploy/handle\n" +
                std::string(git::kWithheldNotice) + "\n");
}

// git's own diff of staged keys, tokens and credential stores, and of a secret renamed to
// an ordinary name with an edit, keeps their headers and nothing of what they hold.
TEST(CommitMessageTest, StagedSecretsKnownByTheirContentStoreOrFormerNameKeepOnlyTheirHeaders) {
  testing_git::GitSandbox box;
  const std::filesystem::path repo = box.make_repo();
  const auto files = test_support::plant_secret_changes(box, repo);
  box.git(repo, {"add", "-A"});
  const std::string diff = changes_diff_text(repo, true, size_t{1} << 20).diff;
  EXPECT_NE(diff.find("diff --git a/.env b/cache.txt\n" + std::string(git::kWithheldNotice)),
            std::string::npos)
      << diff;
  for (const test_support::SecretFile& f : files)
    EXPECT_NE(diff.find("diff --git a/" + f.path + " b/" + f.path + "\n"), std::string::npos)
        << f.path;
  EXPECT_EQ(diff.find(test_support::kSecretMark), std::string::npos) << diff;
}

TEST(CommitMessageTest, ALongDiffIsCutAtACharacterBoundary) {
  EXPECT_EQ(cut_diff(std::string(10, 'a'), 10), std::string(10, 'a'));
  EXPECT_EQ(cut_diff(std::string(11, 'a'), 10), std::string(10, 'a') + "\n\u2026 (diff cut short)");
  // "é" is two bytes: whole at the limit, dropped whole when it straddles it.
  EXPECT_EQ(cut_diff(std::string(8, 'a') + "\u00e9", 10), std::string(8, 'a') + "\u00e9");
  EXPECT_EQ(cut_diff(std::string(9, 'a') + "\u00e9", 10),
            std::string(9, 'a') + "\n\u2026 (diff cut short)");
}

TEST(CommitMessageTest, ThePromptNamesSubjectsOrSaysThereAreNone) {
  const auto none = commit_message_prompt({"diff text", {}});
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[1], ai::client::Message::user(
                         "Recent commit subjects:\n(none yet)\n\nThe changes:\ndiff text"));
  const auto some = commit_message_prompt({"", {"Newest", "Older"}});
  EXPECT_EQ(some[0], ai::client::Message::system(std::string(kCommitSystemMessage)));
  EXPECT_EQ(some[1],
            ai::client::Message::user("Recent commit subjects:\nNewest\nOlder\n\nThe changes:\n"));
  EXPECT_EQ(kCommitSystemMessage.size(), 261u);
}

}  // namespace
