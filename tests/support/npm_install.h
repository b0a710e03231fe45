// npm packages for the tests against real servers, installed once per machine into a
// cache folder outside the repository and shared by every test process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// "orvane-tests/<name>" below the user's cache folder (test_home.h), kept between runs.
std::filesystem::path npm_cache_dir(const std::string& name);

// The folder of the programs the packages installed into `dir` provide.
std::filesystem::path npm_bin_dir(const std::filesystem::path& dir);

// Installs `packages` into `dir` unless each of `programs` is in its programs folder
// already; the reason when they can't be had (no node or npm, npm failing or timing
// out). Test processes running at once take turns: one installs, the others wait. npm
// runs in `dir` and runs none of the packages' own install scripts.
std::optional<std::string> npm_install_once(const std::filesystem::path& dir,
                                            const std::vector<std::string>& packages,
                                            const std::vector<std::string>& programs);

}  // namespace test_support
