// The sentences a user needs of the state files and of saving, each shown whole in a
// dialog of the window rather than cut to fit a line: where a file that could not be
// read was set aside, a state file that is a FIFO nothing reads, a save past the size
// that opens.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "editor/operations.h"
#include "platform/text_file.h"
#include "workspace/session.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class WholeSentences : public WorkspaceTest {
 protected:
  // One pass of the loop that writes the session every 2 s.
  void next_session_pass() { app->advance_clock(workspace::kSessionSaveInterval); }
  // The questions open now, by their message, each answered as it is read.
  std::vector<std::string> said(std::vector<std::string>* details = nullptr) {
    std::vector<std::string> out;
    while (!platform().prompts.empty()) {
      if (details) details->push_back(platform().prompts.front().request.detail.value_or(""));
      out.push_back(answer(0).message);
    }
    return out;
  }
};

// A state file the start could not read is set aside before the first write replaces
// it, and the window says once where it went.
TEST_F(WholeSentences, AStateFileSetAsideIsSaidOnceWithWhereItWent) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"session.json", "{\"zoom\": broken"},
      {"projects.txt", "\xff\xfe not text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir / "project");
    write_projects("* " + (dir / "project").string() + "\n");
    std::ofstream(config() / c.name, std::ios::binary) << c.text;
    start();
    next_session_pass();
    std::vector<std::string> details;
    EXPECT_EQ(said(&details),
              std::vector<std::string>{"\u201c" + std::string(c.name) +
                                       "\u201d could not be read and was set aside"});
    EXPECT_EQ(details,
              std::vector<std::string>{"It is kept as \u201c" + std::string(c.name) +
                                       ".invalid\u201d in \u201c" + config().string() + "\u201d."});
    EXPECT_EQ(read(config() / (std::string(c.name) + ".invalid")), c.text);
    next_session_pass();
    EXPECT_TRUE(said().empty()) << "said once";
    fs::remove(config() / (std::string(c.name) + ".invalid"));
  }
}

// A state file that is a FIFO no program reads is said as what it is, not in the
// system's words for it ("No such device or address").
TEST_F(WholeSentences, AStateFileThatIsAFifoNothingReadsIsSaidAsSuch) {
  ASSERT_EQ(::mkfifo((config() / "session.json").c_str(), 0600), 0);
  fs::create_directories(dir / "project");
  start(dir / "project");
  next_session_pass();
  EXPECT_EQ(said(),
            std::vector<std::string>{
                "Couldn't save the session: session.json is a FIFO that nothing reads from"});
}

// A save past the 8 MB that opens says so whole, once per editor.
TEST_F(WholeSentences, ASavePastTheOpeningLimitIsSaidWholeOnce) {
  const fs::path file = write("project/big.txt", std::string(platform::kMaxTextFileBytes, 'a'));
  start(dir / "project");
  editor::key_bindings(app->app());
  auto tab = open(file);
  ASSERT_TRUE(tab);
  for (const char* typed : {"b", "c"}) {
    window->simulate_input(typed);
    window->simulate_keystrokes("secondary-s");
    app->run_until_parked();
  }
  EXPECT_EQ(fs::file_size(file), platform::kMaxTextFileBytes + 2);
  EXPECT_EQ(said(),
            std::vector<std::string>{"Saved, but the file is now larger than 8 MB and won't "
                                     "open here again until it is smaller."});
}

}  // namespace
