// What killed writers of the state files left: gone at the next start, whatever file it
// was for; a live writer's temporaries, kept copies, other names and the recovery folder
// stay.
#include "workspace/state_leftovers.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A pid that no process can have.
std::string dead_pid() {
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  return std::to_string(pid_max + 1);
}

TEST(StateLeftovers, ADeadWritersTemporariesGoAndEverythingElseStays) {
  test_support::TempDir tmp;
  const fs::path config = tmp.path() / "orvane-ide";
  const std::string dead = dead_pid();
  const std::string alive = std::to_string(::getpid());
  const struct {
    std::string path;
    bool stays;
  } cases[] = {
      {".settings.json." + dead + ".0.tmp", false},
      {".session.json." + dead + ".12.tmp", false},
      {"chats/.1.reply." + dead + ".3.tmp", false},
      {"chats/.index.json." + dead + ".0.tmp", false},
      {"memory/.user.md." + dead + ".1.tmp", false},
      {"memory/projects/.p-0a1b2c3d.md." + dead + ".0.tmp", false},
      {".settings.json." + alive + ".0.tmp", true},  // a writer still running
      {".settings.json." + dead + ".0.old", true},   // may be all that is left
      {".settings.json.tmp", true},                  // not a name the writers give
      {"settings.json", true},
      {"chats/1.json", true},
      {"recovery/1/.big.txt." + dead + ".3.tmp", true},  // the recovery step's own
  };
  for (const auto& c : cases) {
    fs::create_directories((config / c.path).parent_path());
    std::ofstream(config / c.path) << "x";
  }
  workspace::remove_state_leftovers(config);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(config / c.path), c.stays) << c.path;
}

}  // namespace
