// The recovery folder of a signal's quit killed part way, as a session manager's short
// grace between SIGTERM and SIGKILL does: the next start names every folder that holds a
// kept text, keeps a text killed between its write and its rename, and clears what the
// killed writer left half written.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "workspace/recovery.h"

namespace fs = std::filesystem;

namespace {

const std::string kWriter = std::string(ORVANE_TEST_HELPERS_DIR) + "/recovery_writer";

// Whether the writer printed `word` as its next line within 60 s.
bool said(const platform::Child& writer, const std::string& word) {
  std::string line;
  for (;;) {
    pollfd ready{writer.stdout_fd(), POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    char c = 0;
    if (::read(writer.stdout_fd(), &c, 1) != 1) return false;
    if (c == '\n') return line == word;
    line += c;
  }
}

platform::Child start_writer(const fs::path& recovery) {
  platform::SpawnOptions options;
  options.argv = {kWriter, recovery.string()};
  auto writer = platform::spawn(options);
  EXPECT_TRUE(writer.ok()) << writer.message();
  EXPECT_TRUE(said(*writer, "ready"));
  return std::move(writer).value();
}

bool is_temporary(const fs::path& entry) {
  const std::string name = entry.filename().string();
  return name.starts_with(".") && name.ends_with(".tmp");
}

// The kept texts of a folder: its files but the index, the mark and temporaries.
size_t texts_in(const fs::path& folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    n += name != "kept.txt" && name != ".unreported" && !is_temporary(entry.path());
  }
  return n;
}

// The temporaries that hold one of the writer's texts whole: 24 MiB of one letter.
size_t whole_temporaries(const fs::path& folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!is_temporary(entry.path()) || entry.file_size() != size_t{24} << 20) continue;
    const std::string text = test_support::read_all(entry.path());
    n += text.find_first_not_of(text[0]) == std::string::npos && (text[0] == 'x' || text[0] == 'y');
  }
  return n;
}

}  // namespace

TEST(RecoveryKill, EveryFolderHoldingAKeptTextIsReportedAndItsTemporariesCleared) {
  test_support::TempDir dir;
  const fs::path recovery = dir / "recovery";
  // One whole writing gives the span the kills are spread over.
  const auto begun = std::chrono::steady_clock::now();
  platform::Child whole = start_writer(recovery);
  ASSERT_TRUE(said(whole, "done"));
  EXPECT_TRUE(whole.wait().success());
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begun);
  ASSERT_TRUE(workspace::take_recovery_report(recovery));
  fs::remove_all(recovery);

  std::mt19937 random(6363);
  std::uniform_int_distribution<int> delay_ms(0, static_cast<int>(span.count()) + 1);
  int part_way = 0;
  for (int kill = 0; kill < 25; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    platform::Child writer = start_writer(recovery);
    // The writer says nothing until it is done: the poll only waits out the moment.
    pollfd quiet{writer.stdout_fd(), POLLIN, 0};
    ::poll(&quiet, 1, delay_ms(random));
    writer.signal_group(SIGKILL);
    writer.wait();
    if (!fs::exists(recovery)) continue;
    std::vector<fs::path> folders(fs::directory_iterator(recovery), {});
    if (folders.empty()) continue;
    ASSERT_EQ(folders.size(), 1u);
    const size_t texts = texts_in(folders[0]) + whole_temporaries(folders[0]);
    part_way += texts < 3;
    const std::optional<std::string> report = workspace::take_recovery_report(recovery);
    if (texts == 0) {
      EXPECT_FALSE(report) << "nothing of the user's was kept";
    } else {
      ASSERT_TRUE(report) << texts << " kept texts are not named";
      EXPECT_NE(report->find("Unsaved changes of " + std::to_string(texts) +
                             (texts == 1 ? " file" : " files")),
                std::string::npos)
          << *report;
      EXPECT_NE(report->find(folders[0].string()), std::string::npos) << *report;
      EXPECT_EQ(texts_in(folders[0]), texts) << "a whole text was not kept";
    }
    if (fs::exists(folders[0])) {
      for (const auto& entry : fs::directory_iterator(folders[0]))
        EXPECT_FALSE(is_temporary(entry.path())) << entry.path();
    }
    EXPECT_FALSE(workspace::take_recovery_report(recovery)) << "named once";
    fs::remove_all(recovery);
  }
  std::printf("%d of 25 writings killed part way, a whole one takes %lld ms\n", part_way,
              static_cast<long long>(span.count()));
}
