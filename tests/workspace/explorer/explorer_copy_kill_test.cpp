// Explorer copies killed at moments drawn from a fixed seed and spread over the time a
// whole copy takes: whatever stands under a copied name afterwards is whole, and what
// a killed copy left half written is gone by the next copy.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kCopier = std::string(ORVANE_TEST_HELPERS_DIR) + "/explorer_copier";

// Bytes that differ along the file, so a cut copy can't pass for a whole one.
std::string content(size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::mt19937 random(seed);
  for (size_t i = 0; i < size; i += 4096) out[i] = static_cast<char>(random());
  return out;
}

// Whether the copier printed `word` as its next line within 60 s.
bool said(const platform::Child& copier, const std::string& word) {
  std::string line;
  for (;;) {
    pollfd ready{copier.stdout_fd(), POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    char c = 0;
    if (::read(copier.stdout_fd(), &c, 1) != 1) return false;
    if (c == '\n') return line == word;
    line += c;
  }
}

platform::Child start_copy(const fs::path& source, const fs::path& folder) {
  platform::SpawnOptions options;
  options.argv = {kCopier, source.string(), folder.string()};
  auto copier = platform::spawn(options);
  EXPECT_TRUE(copier.ok()) << copier.message();
  EXPECT_TRUE(said(*copier, "ready"));
  return std::move(copier).value();
}

bool is_temporary(const fs::path& entry) {
  const std::string name = entry.filename().string();
  return name.starts_with(".") && name.ends_with(".tmp");
}

// Every file under `copy` that bears a copied name holds its source's bytes.
void expect_whole(const fs::path& copy, const fs::path& source) {
  if (!fs::exists(copy)) return;
  if (fs::is_regular_file(copy)) {
    EXPECT_EQ(fs::file_size(copy), fs::file_size(source)) << copy << " is cut";
    EXPECT_TRUE(test_support::read_all(copy) == test_support::read_all(source)) << copy;
    return;
  }
  for (const auto& entry : fs::directory_iterator(copy))
    if (!is_temporary(entry.path())) expect_whole(entry.path(), source / entry.path().filename());
}

size_t temporaries_in(const fs::path& folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += is_temporary(entry.path());
  return n;
}

struct CopyCase {
  const char* what;
  std::vector<std::pair<std::string, size_t>> files;  // below the source; "" is the source
  int kills;
};

}  // namespace

TEST(ExplorerCopyKill, AKilledCopyLeavesEachCopiedNameWholeOrAbsent) {
  const std::vector<CopyCase> cases = {
      {"one large file", {{"", 64u << 20}}, 30},
      {"a folder of files",
       {{"a.bin", 16u << 20}, {"b/c.bin", 16u << 20}, {"b/d.bin", 8u << 20}},
       12},
  };
  std::mt19937 random(5252);
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    const fs::path source = dir / "big.bin";
    const fs::path folder = dir / "pasted";
    fs::create_directory(folder);
    unsigned seed = 1;
    for (const auto& [name, size] : c.files) {
      const fs::path file = name.empty() ? source : source / name;
      fs::create_directories(file.parent_path());
      test_support::write_all(file, content(size, seed++));
    }
    const fs::path copy = folder / "big.bin";
    // One whole copy gives the span the kills are spread over.
    const auto begun = std::chrono::steady_clock::now();
    platform::Child whole = start_copy(source, folder);
    ASSERT_TRUE(said(whole, "done"));
    EXPECT_TRUE(whole.wait().success());
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begun);
    expect_whole(copy, source);
    fs::remove_all(copy);
    // The span counts the copier's start too, which the kills below wait out first.
    std::uniform_int_distribution<int> delay_ms(0, static_cast<int>(span.count()) + 1);
    int cut_short = 0;
    for (int kill = 0; kill < c.kills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      platform::Child copier = start_copy(source, folder);
      // The copier says nothing until it is done: the poll only waits out the moment.
      pollfd quiet{copier.stdout_fd(), POLLIN, 0};
      ::poll(&quiet, 1, delay_ms(random));
      copier.signal_group(SIGKILL);
      cut_short += copier.wait().signal == SIGKILL;
      expect_whole(copy, source);
      // What earlier killed copies left is cleared by the copy that came after them.
      EXPECT_LE(temporaries_in(folder), 1u);
      fs::remove_all(copy);
    }
    std::printf("%s: %d of %d copies killed part way, a whole copy takes %lld ms\n", c.what,
                cut_short, c.kills, static_cast<long long>(span.count()));
  }
}
