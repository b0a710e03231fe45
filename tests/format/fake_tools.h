// Fake command-line tools for one test: shell scripts in a folder that is the test's whole
// search path, beside the few machine programs the scripts use, so a real formatter or
// installer elsewhere on the machine never stands in for a fake or for its absence.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/own_search_path.h"
#include "support/temp_dir.h"

namespace test_support {

class FakeTools {
 public:
  // Writes an executable script `name` whose body is `script` (run by /bin/sh).
  std::filesystem::path add(const std::string& name, const std::string& script) {
    const auto file = dir_.path() / name;
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
  }

  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  // What the fakes' scripts run, and git, which a workspace reads its projects with.
  OwnSearchPath search_path_{dir_.path(),
                             {"sh", "cat", "tr", "chmod", "sleep", "true", "false", "touch",
                              "mkdir", "sed", "grep", "git"}};
};

}  // namespace test_support
