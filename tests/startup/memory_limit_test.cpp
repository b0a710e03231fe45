// The real program under an address-space limit, as `ulimit -v` sets one, with an unsaved
// edit of a file of 7 MiB (just under what opens): it either goes on answering (SIGTERM
// then ends it with the text kept) or ends on its own with the text kept in the recovery
// folder; never a window that waits for good, nor a text lost, nor a std::bad_alloc that
// a thread of the program left uncaught. A start that the window system leaves stuck still
// ends at SIGTERM; one with no room to reach it says that memory ran out.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_lines.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;
using test_support::on_path;
using test_support::start_display;
using test_support::VirtualDisplay;
using test_support::xdotool;

namespace {

const fs::path kProgram = fs::path(ORVANE_TEST_HELPERS_DIR).parent_path() / "orvane";

enum class Outcome { Written, Ended, Silent };

// Waits up to `seconds` for `name` in `folder`, or for `program` to end.
Outcome wait_for_file(int watch, const fs::path& folder, const std::string& name,
                      platform::Child& program, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (fs::exists(folder / name)) return Outcome::Written;
    if (program.try_wait()) return Outcome::Ended;
    if (std::chrono::steady_clock::now() > deadline) return Outcome::Silent;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 200) == 1) {
      alignas(inotify_event) char events[4096];
      (void)::read(watch, events, sizeof events);
    }
  }
}

// Where each thread of `pid` waits and, with gdb at hand, its stack: what a start that
// neither settled nor ended was doing.
std::string where_it_waits(pid_t pid) {
  std::string out;
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::string name, wchan, stat;
    std::getline(std::ifstream(task.path() / "comm"), name);
    std::getline(std::ifstream(task.path() / "wchan"), wchan);
    std::getline(std::ifstream(task.path() / "stat"), stat);
    // The state follows the parenthesised name.
    const size_t close = stat.rfind(')');
    const char state =
        close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    out += name + " " + state + " " + wchan + "\n";
  }
  if (!on_path("gdb")) return out;
  platform::SpawnOptions options;
  options.argv = {"gdb", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt 30"};
  auto gdb = platform::spawn(options);
  if (!gdb) return out;
  while (auto line = test_support::next_line(*gdb, 60))
    if (line->starts_with("#") || line->starts_with("Thread")) out += *line + "\n";
  return out;
}

// The records of `log` (a crash log) that a std::bad_alloc uncaught on a thread of the
// program's own wrote; the toolkit's own threads are unnamed.
std::string own_bad_allocs(const fs::path& log) {
  std::string found, record;
  bool own = false;
  std::ifstream in(log);
  auto flush = [&] {
    if (own) found += record;
    record.clear();
    own = false;
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("--- ")) flush();
    record += line + "\n";
    if (line == "std::bad_alloc" && record.find("\u00b7 thread unnamed ---") == std::string::npos)
      own = true;
  }
  flush();
  return found;
}

// The texts kept in the recovery folder.
std::vector<std::string> kept_texts(const fs::path& recovery) {
  std::vector<std::string> texts;
  std::error_code ec;
  for (const auto& folder : fs::directory_iterator(recovery, ec))
    if (fs::exists(folder.path() / "a.txt"))
      texts.push_back(test_support::read_all(folder.path() / "a.txt"));
  return texts;
}

// The program under `limit` bytes of address space, its folders in `dir`, on `screen`.
platform::SpawnOptions under_limit(const VirtualDisplay& screen, const fs::path& dir,
                                   size_t limit) {
  platform::SpawnOptions options;
  options.argv = {"prlimit", "--as=" + std::to_string(limit), "--", kProgram.string()};
  options.env = {{"XDG_CONFIG_HOME", (dir / "config").string()},
                 {"XDG_DATA_HOME", (dir / "data").string()},
                 {"XDG_STATE_HOME", (dir / "state").string()},
                 {"HOME", dir.string()},
                 {"DISPLAY", screen.display},
                 {"XAUTHORITY", screen.authority},
                 {"QT_QPA_PLATFORM", "xcb"}};
  options.cwd = dir;
  return options;
}

// One start under `limit` bytes of address space: the edit typed, then the answer
// checked. Reports what happened.
void start_under_limit(const VirtualDisplay& screen, size_t limit) {
  test_support::TempDir dir;
  const fs::path config = dir / "config" / "orvane-ide";
  fs::create_directories(config);
  fs::create_directories(dir / "project");
  std::string content = "one\n";
  while (content.size() < size_t{7} << 20) content += std::string(79, 'x') + "\n";
  test_support::write_all(dir / "project" / "a.txt", content);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
  platform::SpawnOptions options = under_limit(screen, dir.path(), limit);
  options.argv.push_back((dir / "project" / "a.txt").string());
  options.cwd = dir / "project";
  options.discard_output = true;
  auto program = platform::spawn(options);
  ASSERT_TRUE(program.ok()) << program.message();
  const fs::path recovery = config / "recovery";

  // Started: its session loop writes once it has settled.
  Outcome settled = wait_for_file(watch, config, "session.json", *program, 60);
  bool edited = false;
  if (settled == Outcome::Written) {
    (void)xdotool(screen, {"mousemove", "600", "400"});
    (void)xdotool(screen, {"type", "--delay", "30", "unsaved "});
    // Keys are handled in order: once the zoom after the text reaches the session, the
    // text is in the editor.
    fs::remove(config / "session.json");
    (void)xdotool(screen, {"key", "ctrl+plus"});
    const Outcome zoomed = wait_for_file(watch, config, "session.json", *program, 60);
    ASSERT_NE(zoomed, Outcome::Silent) << "the window took no key for a minute:\n"
                                       << where_it_waits(program->pid());
    edited = zoomed == Outcome::Written;
  }
  ::close(watch);
  if (!program->try_wait()) {
    ASSERT_EQ(::kill(program->pid(), SIGTERM), 0);
    if (!program->wait_for(std::chrono::seconds(60))) {
      const std::string where = where_it_waits(program->pid());
      program->kill_group();
      FAIL() << "the window did not answer SIGTERM:\n" << where;
    }
  }
  const std::vector<std::string> texts = kept_texts(recovery);
  if (edited) {
    ASSERT_EQ(texts.size(), 1u) << "the unsaved text was lost";
    EXPECT_TRUE(texts[0] == "unsaved " + content) << texts[0].size() << " bytes kept";
  }
  for (const std::string& text : texts)
    EXPECT_TRUE(text.ends_with(content)) << text.size() << " bytes kept";
  EXPECT_TRUE(test_support::read_all(dir / "project" / "a.txt") == content);
  EXPECT_EQ(own_bad_allocs(dir / "state" / "orvane" / "crash.log"), "");
  std::printf("limit %zu MiB: %s\n", limit >> 20,
              edited                       ? "edited"
              : settled == Outcome::Ended  ? "ended at start"
              : settled == Outcome::Silent ? "stuck at start, ended by SIGTERM"
                                           : "ended while typing");
}

}  // namespace

TEST(MemoryLimit, TheProgramRunsOrEndsWithItsUnsavedTextKept) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under the address-space limit";
  if (!on_path("xvfb-run") || !on_path("xdotool") || !on_path("prlimit"))
    GTEST_SKIP() << "needs xvfb-run, xdotool and prlimit";
  const auto screen = start_display();
  ASSERT_TRUE(screen);
  for (const size_t mib : {200, 210, 225, 250}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    start_under_limit(*screen, size_t{mib} << 20);
  }
}

// Under 100 to 140 MiB the window system's plug-in finds no room for its libraries: the
// start says that memory ran out, not that there is no display.
TEST(MemoryLimit, AStartWithNoRoomForTheWindowSystemSaysThatMemoryRanOut) {
  if (test_support::kSanitized)
    GTEST_SKIP() << "a sanitizer's shadow memory leaves no room under the address-space limit";
  if (!on_path("xvfb-run") || !on_path("prlimit")) GTEST_SKIP() << "needs xvfb-run and prlimit";
  const auto screen = start_display();
  ASSERT_TRUE(screen);
  size_t said = 0;
  for (const size_t mib : {100, 120, 140}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    test_support::TempDir dir;
    const platform::SpawnOptions options = under_limit(*screen, dir.path(), size_t{mib} << 20);
    platform::RunOptions limits;
    limits.timeout = std::chrono::seconds(60);
    auto run = platform::run(options, limits);
    ASSERT_TRUE(run.ok()) << run.message();
    // The system's loader may find no room for the program itself (code 127): nothing of
    // it ran.
    if (run->status.code == 127) continue;
    EXPECT_EQ(run->status.code, 1) << run->status.describe() << run->err;
    EXPECT_EQ(run->err.find("needs a graphical display"), std::string::npos) << run->err;
    if (run->err.ends_with("Orvane ran out of memory before its window could open.\n")) ++said;
  }
  EXPECT_GT(said, 0u) << "no start was short of memory before its window";
}
