// The real program on a virtual X display: its keymap compiles failing while it starts,
// as they do where memory is short then, the keys typed once they can succeed reach the
// editor; and the toolkit reads its compose table while the window waits for the first
// key, not at that key, which types as it would.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_lines.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;
using test_support::on_path;
using test_support::xdotool;

namespace {

const fs::path kHelpers = ORVANE_TEST_HELPERS_DIR;

// Waits up to a minute, woken by the writes `watch` sees, for `done` to hold.
template <class Done>
bool within_a_minute(int watch, const Done& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 1000) == 1) {
      alignas(inotify_event) char events[4096];
      (void)::read(watch, events, sizeof events);
    }
  }
}

// Why the real program can't be started on a display here, if it can't.
std::optional<std::string> what_is_missing() {
  if (test_support::kSanitized) return "a sanitizer's runtime must be the first library loaded";
  if (!on_path("xvfb-run") || !on_path("xdotool")) return "needs xvfb-run and xdotool";
  return std::nullopt;
}

// The program's folders, and the file it is started on, holding "one".
struct Folders {
  test_support::TempDir dir;
  fs::path config = dir / "config" / "orvane-ide";
  fs::path file = dir / "project" / "a.txt";
  Folders() {
    fs::create_directories(config);
    fs::create_directories(file.parent_path());
    test_support::write_all(file, "one\n");
  }
};

// The program on `file` in `dir`'s own folders, on `screen`, with a library of
// tests/preloads loaded and the environment it reads.
Result<platform::Child> start_program(const test_support::TempDir& dir, const fs::path& file,
                                      const test_support::VirtualDisplay& screen,
                                      const std::string& preload,
                                      std::pair<std::string, std::string> setting) {
  platform::SpawnOptions options;
  options.argv = {(kHelpers.parent_path() / "orvane").string(), file.string()};
  options.env = {{"XDG_CONFIG_HOME", (dir / "config").string()},
                 {"XDG_DATA_HOME", (dir / "data").string()},
                 {"XDG_STATE_HOME", (dir / "state").string()},
                 {"HOME", dir.path().string()},
                 {"DISPLAY", screen.display},
                 {"XAUTHORITY", screen.authority},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"LD_PRELOAD", (kHelpers / ("lib" + preload + ".so")).string()},
                 std::move(setting)};
  options.cwd = file.parent_path();
  return platform::spawn(options);
}

void end_program(platform::Child& program) {
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  const auto status = program.wait_for(std::chrono::seconds(60));
  if (!status) program.kill_group();
  ASSERT_TRUE(status) << "the window did not answer SIGTERM";
}

}  // namespace

TEST(X11Keymap, KeysTypedAfterAFailedKeymapReachTheEditor) {
  if (const auto why = what_is_missing()) GTEST_SKIP() << *why;
  const Folders folders;
  const test_support::TempDir& dir = folders.dir;
  const fs::path &config = folders.config, &file = folders.file;
  const fs::path short_of_memory = dir / "short-of-memory";
  test_support::write_all(short_of_memory, "");
  const auto screen = test_support::start_display();
  ASSERT_TRUE(screen);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, config.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
  ASSERT_GE(::inotify_add_watch(watch, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO),
            0);

  auto program = start_program(dir, file, *screen, "keymap_fails_at_start",
                               {"KEYMAP_FAILS_WHILE", short_of_memory.string()});
  ASSERT_TRUE(program.ok()) << program.message();
  // Its session loop writes once it has settled.
  ASSERT_TRUE(within_a_minute(watch, [&] { return fs::exists(config / "session.json"); }))
      << "the window never settled";
  const std::string failed = "failed to compile a keymap";
  ASSERT_TRUE(test_support::shows_line(program->stderr_fd(), failed))
      << "the fixture made no compile fail";
  // The first key comes from another device than none: the toolkit compiles again, and
  // that fails too. Then memory is freed, and no device changes again.
  ASSERT_TRUE(xdotool(*screen, {"mousemove", "600", "400"}));
  ASSERT_TRUE(xdotool(*screen, {"key", "x"}));
  ASSERT_TRUE(test_support::shows_line(program->stderr_fd(), failed))
      << "the first key brought no compile";
  fs::remove(short_of_memory);
  ASSERT_TRUE(xdotool(*screen, {"type", "--delay", "30", "abc "}));
  ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+s"}));
  // The "x" may come through or not, as its own retries met the memory.
  const auto saved = [&] {
    const std::string text = test_support::read_all(file);
    return text == "abc one\n" || text == "xabc one\n";
  };
  EXPECT_TRUE(within_a_minute(watch, saved)) << test_support::read_all(file);
  ::close(watch);
  end_program(*program);
}

TEST(X11Keymap, TheComposeTableIsReadBeforeTheFirstKeyWhichTypesAsItWould) {
  if (const auto why = what_is_missing()) GTEST_SKIP() << *why;
  const Folders folders;
  const test_support::TempDir& dir = folders.dir;
  const fs::path &config = folders.config, &file = folders.file;
  const fs::path mark = dir / "compose-read";
  const auto screen = test_support::start_display();
  ASSERT_TRUE(screen);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const fs::path& folder : {config, dir.path(), file.parent_path()})
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);

  auto program =
      start_program(dir, file, *screen, "compose_read_mark", {"COMPOSE_READ_MARK", mark.string()});
  ASSERT_TRUE(program.ok()) << program.message();
  ASSERT_TRUE(within_a_minute(watch, [&] { return fs::exists(config / "session.json"); }))
      << "the window never settled";
  // Focused, as a window the user is about to type into, and no key yet.
  ASSERT_TRUE(xdotool(*screen, {"search", "--sync", "--onlyvisible", "--pid",
                                std::to_string(program->pid()), "windowfocus"}));
  EXPECT_TRUE(within_a_minute(watch, [&] { return fs::exists(mark); }))
      << "no compose table was read before a key";
  ASSERT_TRUE(xdotool(*screen, {"type", "--delay", "30", "abc"}));
  ASSERT_TRUE(xdotool(*screen, {"key", "ctrl+s"}));
  EXPECT_TRUE(within_a_minute(watch, [&] { return test_support::read_all(file) == "abcone\n"; }))
      << test_support::read_all(file);
  EXPECT_EQ(test_support::read_all(mark), "read\n") << "the table is read once";
  ::close(watch);
  end_program(*program);
}
