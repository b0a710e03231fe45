// The sentences a user needs of the state files and of saving, each shown whole in a
// dialog of the window rather than cut to fit a line: a state file that is a FIFO
// nothing reads, a save past the size that opens.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "editor/operations.h"
#include "platform/text_file.h"
#include "workspace/orvane.h"
#include "workspace/workspace_harness.h"

namespace {

using namespace workspace_test;

class WholeSentences : public WorkspaceTest {
 protected:
  // One pass of the loop that writes the session every 2 s.
  void next_session_pass() { app->advance_clock(workspace::Orvane::kSessionSaveInterval); }
  // The questions open now, by their message, each answered as it is read.
  std::vector<std::string> said() {
    std::vector<std::string> out;
    while (!platform().prompts.empty()) out.push_back(answer(0).message);
    return out;
  }
};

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
