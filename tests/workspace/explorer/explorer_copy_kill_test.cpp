// Explorer copies and moves killed at moments drawn from a fixed seed and spread over the
// time a whole one takes: whatever stands under the copied or moved name afterwards is
// whole, a moved source stays whole until its copy is, and what a kill left is hidden
// and gone once its folder is listed.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"
#include "workspace/folders.h"
#include "workspace/state_leftovers.h"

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

platform::Child start(const fs::path& source, const fs::path& folder, const std::string& how) {
  platform::SpawnOptions options;
  options.argv = {kCopier, source.string(), folder.string(), how};
  auto copier = platform::spawn(options);
  EXPECT_TRUE(copier.ok()) << copier.message();
  EXPECT_TRUE(said(*copier, "ready"));
  return std::move(copier).value();
}

bool is_temporary(const fs::path& entry) {
  const std::string name = entry.filename().string();
  return name.starts_with(".") && name.ends_with(".tmp");
}

size_t temporaries_in(const fs::path& folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += is_temporary(entry.path());
  return n;
}

// The files under `root` (or `root` itself) by their path below it, with their bytes;
// empty when nothing is there.
using Files = std::map<std::string, std::string>;

Files files_of(const fs::path& root) {
  Files out;
  if (fs::is_regular_file(root)) out[""] = test_support::read_all(root);
  if (!fs::is_directory(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      out[fs::relative(entry.path(), root).string()] = test_support::read_all(entry.path());
  return out;
}

struct KillCase {
  const char* what;
  std::vector<std::pair<std::string, size_t>> files;  // below the source; "" is the source
  int kills;
  const char* how;  // the copier's way: "copy", "move" or "move-across"
};

Files make_source(const fs::path& source, const KillCase& c) {
  unsigned seed = 1;
  for (const auto& [name, size] : c.files) {
    const fs::path file = name.empty() ? source : source / name;
    fs::create_directories(file.parent_path());
    test_support::write_all(file, content(size, seed++));
  }
  return files_of(source);
}

// The names in `folder` besides `kept`, each of which must be a hidden temporary.
void expect_only_temporaries(const fs::path& folder, const std::vector<fs::path>& kept) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (std::find(kept.begin(), kept.end(), entry.path()) != kept.end()) continue;
    EXPECT_TRUE(is_temporary(entry.path())) << entry.path() << " is seen";
  }
}

// Kills the copier `c.kills` times, each time at a moment within the span of a whole
// copy or move of a fresh source in `dir` into `folder`.
void kill_loop(const KillCase& c, const fs::path& dir, const fs::path& folder) {
  const bool move = std::string(c.how) != "copy";
  const fs::path source = dir / "big.bin";
  const fs::path target = folder / "big.bin";
  const Files whole = make_source(source, c);
  // One whole run gives the span the kills are spread over.
  const auto begun = std::chrono::steady_clock::now();
  platform::Child first = start(source, folder, c.how);
  ASSERT_TRUE(said(first, "done"));
  EXPECT_TRUE(first.wait().success());
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begun);
  EXPECT_TRUE(files_of(target) == whole);
  fs::remove_all(target);
  if (move) make_source(source, c);
  // The span counts the copier's start too, which the kills below wait out first.
  std::mt19937 random(5252);
  std::uniform_int_distribution<int> delay_ms(0, static_cast<int>(span.count()) + 1);
  int cut_short = 0, both = 0, moved = 0;
  for (int kill = 0; kill < c.kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    platform::Child copier = start(source, folder, c.how);
    // The copier says nothing until it is done: the poll only waits out the moment.
    pollfd quiet{copier.stdout_fd(), POLLIN, 0};
    ::poll(&quiet, 1, delay_ms(random));
    copier.signal_group(SIGKILL);
    cut_short += copier.wait().signal == SIGKILL;
    const Files at_target = files_of(target);
    const bool placed = fs::exists(target);
    EXPECT_TRUE(!placed || at_target == whole) << "a cut copy under the copied name";
    if (move) {
      const bool left = fs::exists(source);
      EXPECT_TRUE(!left || files_of(source) == whole) << "a cut source";
      EXPECT_TRUE(left || placed) << "neither the source nor its copy is there";
      both += left && placed;
      moved += !left;
    }
    expect_only_temporaries(folder, {target});
    expect_only_temporaries(dir, {source, folder});
    // What earlier killed copies left is cleared by the copy that came after them...
    EXPECT_LE(temporaries_in(folder), 1u);
    // ...and by a listing of the folder.
    if (kill % 2 == 1) {
      workspace::read_dir_sorted(folder);
      workspace::read_dir_sorted(dir);
      EXPECT_EQ(temporaries_in(folder) + temporaries_in(dir), 0u);
    }
    fs::remove_all(target);
    if (!fs::exists(source)) make_source(source, c);
  }
  std::printf(
      "%s: %d of %d kills part way (%d moved, %d with both whole); a whole one takes "
      "%lld ms\n",
      c.what, cut_short, c.kills, moved, both, static_cast<long long>(span.count()));
}

const std::vector<std::pair<std::string, size_t>> kFolder = {
    {"a.bin", 16u << 20}, {"b/c.bin", 16u << 20}, {"b/d.bin", 8u << 20}};

}  // namespace

TEST(ExplorerCopyKill, AKilledCopyOrMoveLeavesTheNameWholeOrAbsentAndTheSourceWhole) {
  const KillCase cases[] = {
      {"one large file", {{"", 64u << 20}}, 30, "copy"},
      {"a folder of files", kFolder, 20, "copy"},
      {"a folder moved across file systems", kFolder, 20, "move-across"},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    fs::create_directory(dir / "pasted");
    kill_loop(c, dir.path(), dir / "pasted");
  }
}

// The same on a real second file system, where this system lets a test mount one.
TEST(ExplorerCopyKill, AKilledMoveToAMountedFileSystemLeavesTheSourceWhole) {
  test_support::TempDir dir;
  const fs::path mount = dir / "mnt";
  const test_support::Tmpfs tmpfs(mount, "256m");
  if (tmpfs.failure) GTEST_SKIP() << "a tmpfs can't be mounted here: " << *tmpfs.failure;
  kill_loop({"a folder moved to a tmpfs", kFolder, 20, "move"}, dir.path(), mount);
}

namespace {

// Waits up to a minute for an entry whose name starts with `prefix` to be made in the
// folder `watch` watches.
bool made(int watch, const fs::path& folder, const std::string& prefix) {
  for (;;) {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with(prefix)) return true;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return false;
    alignas(inotify_event) char events[4096];
    if (::read(watch, events, sizeof events) <= 0) return false;
  }
}

}  // namespace

// A copy or a move across file systems killed part way leaves its temporary in a folder
// that no one may list again: the next start removes it, and only what that writer made
// there. Another writer's temporary that no note names stays, and so does a live one's.
TEST(ExplorerCopyKill, TheNextStartRemovesWhatAKilledCopyOrMoveLeft) {
  for (const char* how : {"move-across", "copy"}) {
    SCOPED_TRACE(how);
    test_support::TempDir dir;
    const fs::path folder = dir / "pasted";
    fs::create_directory(folder);
    const KillCase c{"a folder", kFolder, 1, how};
    const Files whole = make_source(dir / "big.bin", c);
    long pid_max = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
    const std::string dead = std::to_string(pid_max + 1);  // a pid no process can have
    const fs::path others = folder / (".other.bin." + dead + ".0.tmp");
    const fs::path live = folder / (".big.bin." + std::to_string(::getpid()) + ".7.tmp");
    test_support::write_all(others, "not this copy's");
    test_support::write_all(live, "a live writer's");
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    platform::SpawnOptions options;
    options.argv = {kCopier, (dir / "big.bin").string(), folder.string(), how};
    options.env = {{"XDG_CONFIG_HOME", dir.path().string()}, {"HOME", dir.path().string()}};
    auto copier = platform::spawn(options);
    ASSERT_TRUE(copier.ok()) << copier.message();
    ASSERT_TRUE(said(*copier, "ready"));
    // Killed once its temporary is there, before the copy is whole.
    const bool started = made(watch, folder, ".big.bin." + std::to_string(copier->pid()) + ".");
    copier->signal_group(SIGKILL);
    copier->wait();
    ::close(watch);
    ASSERT_TRUE(started);
    ASSERT_FALSE(fs::exists(folder / "big.bin")) << "the copy ended before the kill";
    ASSERT_EQ(temporaries_in(folder), 3u);

    workspace::remove_state_leftovers(dir / "orvane-ide");
    EXPECT_EQ(temporaries_in(folder), 2u);
    EXPECT_TRUE(fs::exists(others));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(files_of(dir / "big.bin") == whole) << "a cut source";
    std::error_code ec;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "orvane-ide" / "copies", ec), {}), 0)
        << "the note stays";
  }
}
