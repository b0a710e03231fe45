/*
 * Checks which files read_text_file takes as text and the exact message each refused one gives.
 * outcome folds success and failure into one string, so a table row needs just a name, the bytes
 * and the expected answer. The files are real ones, written into a temporary project.
 */
#include "platform/text_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ai/tools/temp_project.h"

using platform::read_text_file;
using test_support::TempProject;

namespace {

std::string outcome(const std::filesystem::path& path) {
  auto r = read_text_file(path);
  return r ? "text of " + std::to_string(r->size()) : r.message();
}

}  // namespace

TEST(ReadTextFile, AcceptsTextAndRefusesTheRest) {
  TempProject p;
  // The two buffers put a zero byte on either side of the 8000-byte mark: at index 7999 the file
  // counts as binary, at index 8000 it still passes as text.
  std::string nul_late(8001, 'a');
  nul_late[8000] = '\0';
  std::string nul_early(8000, 'a');
  nul_early[7999] = '\0';
  struct Case {
    std::string name, content, expected;
  };
  for (const Case& c : {
           Case{"crlf.txt", "a\r\nb\r\n", "text of 6"},
           Case{"empty.txt", "", "text of 0"},
           Case{"limit.txt", std::string(platform::kMaxTextFileBytes, 'x'), "text of 8388608"},
           Case{"over.txt", std::string(platform::kMaxTextFileBytes + 1, 'x'),
                "The file is larger than 8 MB."},
           Case{"nul_early.bin", nul_early, "The file looks like a binary file."},
           Case{"nul_late.txt", nul_late, "text of 8001"},
           Case{"latin1.txt", "caf\xE9", "The file isn't valid UTF-8 text."},
           Case{"surrogate.txt", "\xED\xA0\x80", "The file isn't valid UTF-8 text."},
           Case{"utf8.txt", "caf\xC3\xA9 \xF0\x9F\x98\x80", "text of 10"},
       })
    EXPECT_EQ(outcome(p.write(c.name, c.content)), c.expected) << c.name;
}

TEST(ReadTextFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempProject p;
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain open
  // would hang the test.
  ASSERT_EQ(::mkfifo((p.root() / "pipe").c_str(), 0600), 0);
  // The opener names the file; these say only what went wrong.
  EXPECT_EQ(outcome(p.root() / "pipe"), "It is not a regular file.");
  EXPECT_EQ(outcome(p.mkdir("folder")), "It is not a regular file.");
  EXPECT_EQ(outcome(p.root() / "missing.txt"), "No such file or directory");
}
