/*
 * Starts a helper program that fails on purpose and reads the crash log it leaves behind. The
 * failure ends the process, so it has to happen in a child: run_child passes on the kind of
 * failure and the thread, sets the base-folder variables, and hands back the exit status and
 * output. The tests point the child at temporary folders, then check the log text, how the child
 * ended, or both. Times are taken on this side with the same conversion, so a record's time can be
 * placed between two readings.
 */
#include "startup/crash_log.h"

#include <signal.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::TempDir;

namespace {

const std::string kChild = std::string(ORVANE_TEST_HELPERS_DIR) + "/crash_child";

uint64_t now_intervals() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return startup::file_time_intervals(now);
}

// The base-folder variables a child sees: set ones, and the rest removed.
struct StateEnv {
  std::optional<std::string> xdg_state_home;
  std::optional<std::string> local_app_data;
  std::optional<std::string> home;
};

platform::Output run_child(const std::vector<std::string>& args, const StateEnv& env,
                           std::optional<fs::path> cwd = std::nullopt) {
  platform::SpawnOptions options;
  options.argv = {kChild};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  // An unset variable is removed from the child's environment, since it would otherwise be
  // inherited from the test run. An empty string is passed on as an empty variable, which is a
  // separate case in the base-folder test.
  const std::pair<const char*, const std::optional<std::string>*> vars[] = {
      {"XDG_STATE_HOME", &env.xdg_state_home},
      {"LOCALAPPDATA", &env.local_app_data},
      {"HOME", &env.home}};
  for (const auto& [name, value] : vars) {
    if (*value) {
      options.env.emplace_back(name, **value);
    } else {
      options.env_remove.emplace_back(name);
    }
  }
  auto output = platform::run(options);
  EXPECT_TRUE(output.ok()) << (output.ok() ? "" : output.message());
  return output.ok() ? *output : platform::Output{};
}

StateEnv state_in(const fs::path& dir) {
  return StateEnv{dir.string(), std::nullopt, std::nullopt};
}

// "location FILE:LINE:COLUMN" as the child printed it before failing.
std::string announced_location(const std::string& out) {
  std::smatch m;
  return std::regex_search(out, m, std::regex("location ([^\n]+)\n")) ? m[1].str() : "";
}

// Puts a backslash before each special character, $& standing for the match, so a.cpp becomes
// a\.cpp and text from the child is matched literally.
std::string escape_regex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The first search has no newline in front, since the first record may open the file. Later
// records must begin a line, and at + 1 steps past the match already counted.
size_t count_records(const std::string& log) {
  size_t count = 0;
  for (size_t at = log.find("--- SystemTime"); at != std::string::npos;
       at = log.find("\n--- SystemTime", at + 1)) {
    ++count;
  }
  return count;
}

// A sanitizer's runtime stops the child's write through null itself and takes the fatal
// signals over, so the child neither dies by the signal nor reaches the handlers in the
// way these tests expect.
constexpr const char* kNotUnderASanitizer =
    "the sanitizer's runtime handles the child's failure before the crash log does";

}  // namespace

TEST(CrashLog, TimeIsTheCountOf100NanosecondsSince1601) {
  // The first value is the 11644473600 seconds from 1601 to 1970, times ten million. The second
  // adds 10000000 for one second and 9 for 999 nanoseconds, which are cut down to whole hundreds.
  EXPECT_EQ(startup::file_time_intervals({0, 0}), 116444736000000000ULL);
  EXPECT_EQ(startup::file_time_intervals({1, 999}), 116444736010000009ULL);
  EXPECT_EQ(std::to_string(now_intervals()).size(), 18u);
}

TEST(CrashLog, OneRecordWithTheExactLayoutForEachKindOfFailure) {
  if (test_support::kSanitized) GTEST_SKIP() << kNotUnderASanitizer;
  struct Case {
    const char* failure;
    const char* thread;
    const char* thread_name;
    std::optional<std::string> message;  // none: no message line at all
    bool located;                        // the child announces the location
    const char* first_frame;
    int killed_by;
  };
  // The message line depends on the failure: it is the given text for an expectation or exception
  // that has one, absent where there is none, and the signal's name for a fatal signal, with the
  // address for the write through null.
  const Case cases[] = {
      {"expect-message", "main", "main", "the index is 7\nbut the length is 3", true,
       "expect_with_message", SIGABRT},
      {"expect-bare", "unnamed", "unnamed", std::nullopt, true, "expect_without_message", SIGABRT},
      {"throw-message", "named", "chat-store", "the disk is on fire", false, "throw_with_message",
       SIGABRT},
      {"throw-other", "main", "main", std::nullopt, false, "throw_something_else", SIGABRT},
      {"segv", "named", "chat-store", "fatal signal SIGSEGV at address 0x0", false,
       "write_through_null", SIGSEGV},
      {"abort", "unnamed", "unnamed", "fatal signal SIGABRT", false, "abort_now", SIGABRT},
      {"raise-ill", "main", "main", "fatal signal SIGILL", false, "raise_signal", SIGILL},
      {"raise-fpe", "named", "chat-store", "fatal signal SIGFPE", false, "raise_signal", SIGFPE},
      {"raise-bus", "main", "main", "fatal signal SIGBUS", false, "raise_signal", SIGBUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failure) + " on " + c.thread);
    TempDir state;
    const uint64_t before = now_intervals();
    const platform::Output out = run_child({c.failure, c.thread}, state_in(state.path()));
    const uint64_t after = now_intervals();
    // The child must still die by the original signal; the log must not turn the failure into a
    // normal exit.
    EXPECT_EQ(out.status.signal, c.killed_by) << out.status.describe() << "\n" << out.err;

    const std::string location =
        c.located ? escape_regex(announced_location(out.out)) : "<unknown>:0:0";
    ASSERT_FALSE(location.empty()) << out.out;
    const std::string message = c.message ? ":\n" + escape_regex(*c.message) : "";
    // regex_match has to cover the whole log, so one record and nothing else may be in it. The two
    // bytes C2 B7 are the middle dot in UTF-8. A frame is three spaces, one digit and a name, so a
    // trace with a frame 10 would not match.
    const std::regex layout("--- SystemTime \\{ intervals: ([0-9]{18}) \\} \xC2\xB7 thread " +
                            std::string(c.thread_name) + " ---\npanicked at " + location + message +
                            "\n((   [0-9]: [^\n]+\n)+)");
    const std::string log = read_all(state / "orvane/crash.log");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log, m, layout)) << log;
    const uint64_t time = std::stoull(m[1].str());
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    const std::string frames = m[2].str();
    EXPECT_TRUE(frames.starts_with("   0: ")) << frames;
    EXPECT_NE(frames.substr(0, frames.find('\n')).find(c.first_frame), std::string::npos)
        << "the failing function comes first:\n"
        << frames;
    // The frames of the logging and raising code must be left out. raise and abort are searched
    // with the colon and line end, so the helper's own raise_signal and abort_now do not count.
    for (const char* machinery :
         {"crash_log_hook", "terminate", "__libc_start", ": raise\n", ": abort\n"}) {
      EXPECT_EQ(frames.find(machinery), std::string::npos) << machinery << " in\n" << frames;
    }
    if (std::string(c.thread) == "main") {
      EXPECT_TRUE(frames.ends_with(": main\n")) << "the main thread's trace ends at main:\n"
                                                << frames;
    }
  }
}

TEST(CrashLog, ASecondFailureAppendsASecondRecord) {
  if (test_support::kSanitized) GTEST_SKIP() << kNotUnderASanitizer;
  TempDir state;
  run_child({"segv", "main"}, state_in(state.path()));
  const std::string first = read_all(state / "orvane/crash.log");
  ASSERT_EQ(count_records(first), 1u);
  run_child({"expect-message", "named"}, state_in(state.path()));
  const std::string both = read_all(state / "orvane/crash.log");
  EXPECT_TRUE(both.starts_with(first));
  EXPECT_EQ(count_records(both), 2u);
  // The search starts after the first record, so the name must come from the second.
  EXPECT_NE(both.find("thread chat-store ---", first.size()), std::string::npos);
}

TEST(CrashLog, BaseFolderComesFromStateHomeElseLocalAppDataElseHome) {
  TempDir root;
  const std::string a = (root / "a").string();
  const std::string b = (root / "b").string();
  struct Case {
    StateEnv env;
    std::string expected;
  };
  // An empty variable counts as unset, so "" moves on to the next one. HOME alone gets
  // .local/state added; the other two are used as they are.
  const Case cases[] = {
      {{a, b, std::nullopt}, a + "/orvane/crash.log"},
      {{"", b, a}, b + "/orvane/crash.log"},
      {{std::nullopt, b, a}, b + "/orvane/crash.log"},
      {{std::nullopt, std::nullopt, a}, a + "/.local/state/orvane/crash.log"},
      {{"", "", a}, a + "/.local/state/orvane/crash.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The cases share both folders, so the logs of the last one must go first.
    fs::remove_all(a);
    fs::remove_all(b);
    fs::create_directories(a);
    fs::create_directories(b);
    run_child({"abort", "main"}, c.env);
    EXPECT_EQ(count_records(read_all(c.expected)), 1u);
    // Counts every crash.log in the tree, so one written to a second place is noticed too.
    size_t logs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      logs += entry.path().filename() == "crash.log";
    }
    EXPECT_EQ(logs, 1u);
  }
}

TEST(CrashLog, PreviousHandlersRunAfterTheRecord) {
  if (test_support::kSanitized) GTEST_SKIP() << kNotUnderASanitizer;
  struct Case {
    const char* failure;
    int exit_code;
    const char* said;
  };
  // The codes tell the handlers apart: the helper's terminate handler exits with 41 and its signal
  // handler with 42.
  const Case cases[] = {
      {"expect-message", 41, "previous terminate handler ran"},
      {"throw-message", 41, "previous terminate handler ran"},
      {"segv", 42, "previous signal handler ran"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    TempDir state;
    const platform::Output out =
        run_child({c.failure, "unnamed", "--previous"}, state_in(state.path()));
    EXPECT_EQ(out.status.signal, 0);
    EXPECT_EQ(out.status.code, c.exit_code);
    EXPECT_NE(out.err.find(c.said), std::string::npos) << out.err;
    EXPECT_EQ(count_records(read_all(state / "orvane/crash.log")), 1u);
  }
}

TEST(CrashLog, WithoutAWritableLogTheFailureStillReachesThePreviousHandler) {
  if (test_support::kSanitized) GTEST_SKIP() << kNotUnderASanitizer;
  TempDir root;
  // A file where the folder should be; a folder where the log should be.
  test_support::write_all(root / "file-base", "");
  fs::create_directories(root / "log-is-folder/orvane/crash.log");
  const StateEnv cases[] = {
      state_in(root / "file-base"),
      state_in(root / "log-is-folder"),
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const StateEnv& env : cases) {
    SCOPED_TRACE(env.xdg_state_home.value_or("no base folder"));
    // An empty working folder for each case, to show that no log falls back to it.
    TempDir cwd;
    const platform::Output previous =
        run_child({"expect-message", "main", "--previous"}, env, cwd.path());
    EXPECT_EQ(previous.status.code, 41) << previous.status.describe();
    // Without --previous the default action must follow, so the child dies by SIGSEGV.
    const platform::Output plain = run_child({"segv", "main"}, env, cwd.path());
    EXPECT_EQ(plain.status.signal, SIGSEGV) << plain.status.describe();
    EXPECT_TRUE(fs::is_empty(cwd.path()));
  }
  EXPECT_TRUE(fs::is_regular_file(root / "file-base"));
  EXPECT_TRUE(fs::is_empty(root / "log-is-folder/orvane/crash.log"));
}
