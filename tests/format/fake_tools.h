// Fake command-line tools for one test: shell scripts in a folder put first on PATH.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace test_support {

class FakeTools {
 public:
  FakeTools() {
    const char* path = std::getenv("PATH");
    env_.set("PATH", dir_.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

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
  ScopedEnv env_;
};

}  // namespace test_support
