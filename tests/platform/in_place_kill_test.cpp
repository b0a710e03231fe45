// Saves in place killed at moments drawn from a fixed seed: after every kill the file
// holds one whole content, or a whole earlier content lies beside it, opening the file
// names it, and the next save over the cut file keeps it.
#include <poll.h>
#include <signal.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "workspace/kept_copies.h"

namespace fs = std::filesystem;

namespace {

const std::string kSaver = std::string(ORVANE_TEST_HELPERS_DIR) + "/in_place_saver";
// The size of the file that lost half its content in the field.
constexpr size_t kSize = 8'384'496;
constexpr int kKills = 100;

bool whole(const std::string& content, const std::string& a, const std::string& b) {
  return content == a || content == b;
}

// Whether the saver printed its first line within 30 s.
bool started(const platform::Child& saver) {
  std::string line;
  for (;;) {
    pollfd ready{saver.stdout_fd(), POLLIN, 0};
    if (::poll(&ready, 1, 30'000) != 1) return false;
    char c = 0;
    if (::read(saver.stdout_fd(), &c, 1) != 1) return false;
    if (c == '\n') return line == "ready";
    line += c;
  }
}

// The dead writers' kept copies beside `file`.
std::vector<fs::path> kept_copies(const fs::path& file) {
  std::vector<fs::path> out;
  const std::string prefix = "." + file.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".old")) out.push_back(entry.path());
  }
  return out;
}

}  // namespace

TEST(InPlaceKill, AKilledSaveLeavesTheFileWholeOrItsWholeOldContentBesideItAndNamed) {
  test_support::TempDir dir;
  const fs::path file = dir / "big.txt";
  const std::string b(kSize, 'b');
  const std::string a(kSize + 4096, 'a');
  test_support::write_all(file, a);
  fs::create_hard_link(file, dir / "other-name.txt");
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> delay_ms(0, 100);
  int interrupted = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    platform::SpawnOptions options;
    options.argv = {kSaver, file.string(), std::to_string(kSize)};
    auto saver = platform::spawn(options);
    ASSERT_TRUE(saver.ok()) << saver.message();
    ASSERT_TRUE(started(*saver));
    // The saver says nothing more: the poll only waits out the drawn moment.
    pollfd quiet{saver->stdout_fd(), POLLIN, 0};
    ::poll(&quiet, 1, delay_ms(random));
    saver->signal_group(SIGKILL);
    EXPECT_EQ(saver->wait().signal, SIGKILL) << "the saver stopped on its own";

    const std::string content = test_support::read_all(file);
    if (whole(content, a, b)) continue;
    ++interrupted;
    bool beside = false;
    for (const fs::path& copy : kept_copies(file))
      beside = beside || whole(test_support::read_all(copy), a, b);
    EXPECT_TRUE(beside) << content.size() << " bytes left, and no whole copy beside them";
    EXPECT_TRUE(platform::interrupted_save_copy(file)) << "nothing would tell the user";
    // The user types into the cut file and saves, as the editor does once the card named
    // the copy.
    workspace::KeptCopies named;
    EXPECT_TRUE(named.notice(file, gui::Instant{}));
    ASSERT_TRUE(platform::write_file_atomic(file, "typed " + content).ok());
    named.saved(file);
    bool kept = false;
    for (const fs::path& copy : kept_copies(file))
      kept = kept || whole(test_support::read_all(copy), a, b);
    EXPECT_TRUE(kept) << "the save took the only whole copy";
    // Where the saver starts again.
    for (const fs::path& copy : kept_copies(file)) fs::remove(copy);
    test_support::write_all(file, a);
  }
  std::printf("%d of %d kills interrupted a write in place\n", interrupted, kKills);
}
