// What the AI review sends and how its findings resolve: the digest's rows, headers,
// withheld and binary files and its cap; the two messages; the finding's file kept
// inside the project; the texts that hand findings to the AI.
#include <gtest/gtest.h>

#include <filesystem>

#include "git/secrets.h"
#include "support/git_sandbox.h"
#include "support/temp_dir.h"
#include "workspace/bottom_panel/findings.h"
#include "workspace/bottom_panel/review.h"

namespace {

namespace fs = std::filesystem;
using namespace workspace::bottom_panel;
using git::DiffRowKind;
using git::FileChangeKind;

git::FileDiff file_diff(const std::string& rel, FileChangeKind kind, std::vector<git::DiffRow> rows,
                        uint32_t added = 0, uint32_t removed = 0) {
  git::FileDiff diff;
  diff.file = {fs::path("/p") / rel, gui::SharedString(rel), kind, false, true};
  diff.rows = std::move(rows);
  diff.added = added;
  diff.removed = removed;
  return diff;
}

git::DiffRow row(DiffRowKind kind, std::optional<uint32_t> line, const std::string& text) {
  return {gui::SharedString(text), line, kind};
}

TEST(ReviewDigest, RowsAreNumberedInTheNewFile) {
  const auto digest = review_digest(
      {file_diff("src/a.rs", FileChangeKind::Modified,
                 {row(DiffRowKind::Context, 7, "keep"), row(DiffRowKind::Removed, 8, "old"),
                  row(DiffRowKind::Added, 12, "new"), row(DiffRowKind::Gap, std::nullopt, ""),
                  row(DiffRowKind::Added, std::nullopt, "odd")},
                 2, 1),
       file_diff("b.txt", FileChangeKind::Untracked, {}, 0, 0)});
  EXPECT_EQ(digest.text,
            "### src/a.rs (modified, +2 -1)\n"
            "    7   keep\n"
            "      - old\n"
            "   12 + new\n"
            "      \u22ef\n"
            "    0 + odd\n"
            "\n"
            "### b.txt (new file, +0 -0)\n"
            "\n");
  EXPECT_FALSE(digest.truncated);
}

TEST(ReviewDigest, SecretAndBinaryFilesKeepOnlyTheirHeader) {
  std::vector<git::FileDiff> files;
  const char* secret[] = {".env.local",       "config/ID_RSA", "secrets/server.KEY",
                          "credentials.json", "my.env",        ".git-credentials",
                          "db/.pgpass",       "prod.env",      "k8s/secrets.yaml"};
  for (const char* name : secret)
    files.push_back(
        file_diff(name, FileChangeKind::Added, {row(DiffRowKind::Added, 1, "TOKEN=hunter2")}, 1));
  for (const char* name : {"credentials.txt"})
    files.push_back(
        file_diff(name, FileChangeKind::Added, {row(DiffRowKind::Added, 1, "TOKEN=hunter2")}, 1));
  // A key known by its first line alone.
  files.push_back(file_diff("deploy/handle", FileChangeKind::Added,
                            {row(DiffRowKind::Added, 1, "-----BEGIN OPENSSH PRIVATE KEY-----")},
                            1));
  auto picture = file_diff("logo.png", FileChangeKind::Added, {});
  picture.binary = true;
  files.push_back(picture);
  const std::string text = review_digest(files).text;
  const std::string withheld = std::string(git::kWithheldNotice) + "\n\n";
  for (const char* name : secret)
    EXPECT_NE(text.find("### " + std::string(name) + " (new file, +1 -0)\n" + withheld),
              std::string::npos)
        << name;
  for (const char* name : {"credentials.txt"})
    EXPECT_NE(text.find("### " + std::string(name) + " (new file, +1 -0)\n    1 + TOKEN=hunter2\n"),
              std::string::npos)
        << name;
  EXPECT_NE(text.find("### deploy/handle (new file, +1 -0)\n" + withheld), std::string::npos);
  EXPECT_NE(text.find("### logo.png (new file, +0 -0)\n(binary file)\n\n"), std::string::npos);
}

TEST(ReviewDigest, TheCapCutsBeforeARowAndDropsLaterFiles) {
  std::vector<git::DiffRow> rows;
  for (uint32_t i = 1; i <= 800; ++i)
    rows.push_back(row(DiffRowKind::Added, i, std::string(120, 'x')));
  const auto digest = review_digest({file_diff("big.txt", FileChangeKind::Added, rows, 800),
                                     file_diff("later.txt", FileChangeKind::Added, rows, 800)});
  EXPECT_TRUE(digest.truncated);
  EXPECT_TRUE(digest.text.ends_with("\u2026 (the rest of the changes were cut to fit)\n"));
  EXPECT_EQ(digest.text.find("later.txt"), std::string::npos);
  EXPECT_GT(digest.text.size(), kDigestLimit);
  EXPECT_LT(digest.text.size(), kDigestLimit + 200);
}

TEST(ReviewMessages, UserTextWithAndWithoutDiagnostics) {
  const auto plain = review_messages("demo", "### a (modified, +1 -0)\n    1 + x\n\n", " \n");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], ai::client::Message::system(std::string(kReviewSystemPrompt)));
  EXPECT_EQ(plain[1], ai::client::Message::user("Project: demo\n\nChanges:\n<diff>\n"
                                                "### a (modified, +1 -0)\n    1 + x\n</diff>\n"));
  const auto with = review_messages("demo", "d", "a.rs:3: error: bad\n");
  EXPECT_EQ(with[1], ai::client::Message::user("Project: demo\n\nChanges:\n<diff>\nd\n</diff>\n"
                                               "\nThe language server currently reports:\n"
                                               "<diagnostics>\na.rs:3: error: bad\n"
                                               "</diagnostics>\n"));
  EXPECT_EQ(kReviewSystemPrompt.size(), 1204u);

  std::vector<std::string> lines;
  for (int i = 0; i < 75; ++i) lines.push_back("f:" + std::to_string(i));
  const std::string problems = review_problems_text(lines);
  EXPECT_TRUE(problems.starts_with("f:0\nf:1\n"));
  EXPECT_TRUE(problems.ends_with("\nf:59"));
  EXPECT_TRUE(review_problems_text({}).empty());
}

TEST(ReviewRequest, AskedOfTheProvidersChatModel) {
  ai::AiConfig config;
  config.provider = ai::Provider::Local;
  config.local_model = "local-one";
  config.model = "cloud-one";
  const auto request = review_request(config, {});
  EXPECT_EQ(request.model, "local-one");
  EXPECT_EQ(request.temperature, 0.2f);
  EXPECT_TRUE(request.tools.empty());
  EXPECT_FALSE(request.max_tokens);
  EXPECT_FALSE(request.provider);
}

class FindingPath : public ::testing::Test {
 protected:
  FindingPath() {
    fs::create_directories(root / "src");
    testing_git::write_file(root / "src" / "a.rs", "fn main() {}\n");
    testing_git::write_file(box.path() / "secret.txt", "outside\n");
    fs::create_symlink(box.path() / "secret.txt", root / "link.txt");
  }
  test_support::TempDir box;
  fs::path root = box.path() / "project";
};

TEST_F(FindingPath, StaysInsideTheProject) {
  const fs::path a = root / "src" / "a.rs";
  const std::pair<std::string, std::optional<fs::path>> cases[] = {
      {"src/a.rs", a},
      {"./././src/a.rs", a},
      {"src/../src/a.rs", a},
      {a.string(), a},
      {"src/../../secret.txt", std::nullopt},
      {"../secret.txt", std::nullopt},
      {"src/../../project/src/a.rs", a},
      {(box.path() / "secret.txt").string(), std::nullopt},
      {(root / ".." / "secret.txt").string(), std::nullopt},
      {"link.txt", std::nullopt},
      {"src", std::nullopt},
      {"src/missing.rs", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [file, expected] : cases) EXPECT_EQ(finding_path(root, file), expected) << file;
}

ReviewFinding finding(ReviewCategory category, ReviewSeverity severity, std::string file,
                      std::optional<uint64_t> line) {
  return {"Unchecked index", category, severity, std::move(file), line, "It may panic."};
}

TEST(FindingTexts, LocationsAndRequests) {
  const auto bug = finding(ReviewCategory::Correctness, ReviewSeverity::High, "./src/a.rs", 42);
  EXPECT_EQ(finding_location(bug), "./src/a.rs:42");
  EXPECT_EQ(category_label(bug.category), "Correctness");
  EXPECT_EQ(severity_color(bug.severity), 0xF0646Eu);
  EXPECT_EQ(fix_finding_request(bug),
            "Fix this correctness issue a code review found: Unchecked index. It may panic.");
  EXPECT_EQ(fix_finding_message(bug),
            "Fix this correctness issue a code review found: Unchecked index. It may panic. "
            "(reported in ./src/a.rs)");
  const auto nowhere = finding(ReviewCategory::Security, ReviewSeverity::Low, "", 3);
  EXPECT_EQ(finding_location(nowhere), "");
  EXPECT_EQ(finding_fix_line(nowhere),
            "- [Security \u00b7 Low] :3: Unchecked index \u2014 It may panic.");
  EXPECT_TRUE(fix_finding_message(nowhere).ends_with("It may panic. (reported)"));
  const auto no_line = finding(ReviewCategory::Maintainability, ReviewSeverity::Medium, "b.rs", {});
  EXPECT_EQ(finding_location(no_line), "b.rs");
  EXPECT_EQ(finding_fix_line(no_line),
            "- [Maintainability \u00b7 Medium] b.rs: Unchecked index \u2014 It may panic.");
}

TEST(FindingTexts, FixAllSendsOneLinePerFindingInOrder) {
  EXPECT_EQ(fix_all_message({}), "");
  const std::string message = fix_all_message(
      {finding(ReviewCategory::Security, ReviewSeverity::High, "a", 1),
       finding(ReviewCategory::Performance, ReviewSeverity::Medium, "b", 2),
       finding(ReviewCategory::Correctness, ReviewSeverity::Low, "c", std::nullopt)});
  EXPECT_EQ(message,
            "A review of my uncommitted changes found these issues. Fix the ones that are real "
            "with the smallest changes that resolve them; if one is a false alarm or needs a "
            "decision from me, leave it and say why.\n\n"
            "- [Security \u00b7 High] a:1: Unchecked index \u2014 It may panic.\n"
            "- [Performance \u00b7 Medium] b:2: Unchecked index \u2014 It may panic.\n"
            "- [Correctness \u00b7 Low] c: Unchecked index \u2014 It may panic.");
}

}  // namespace
