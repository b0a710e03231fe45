// The project walk and the project-wide replace: a search of a literal over a copy of
// /usr/include (every file read, fewer matches than the cap) beside `rg -j1` over the
// same tree with the same literal (when rg is installed) and beside the floor under both,
// one thread reading every file the walk reads and doing nothing else; and a replace of
// 1,000 matches in 200 unopened files through the workspace.
// bench/project_search_vs_rg.sh runs the three in turns.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions/register.h"
#include "gui/test.h"
#include "window_fixture.h"
#include "workspace/project_search/replace.h"
#include "workspace/project_search/walk.h"

namespace {

namespace fs = std::filesystem;

// A copy of /usr/include, made once per run; ORVANE_BENCH_TREE names another tree.
fs::path include_copy() {
  static const fs::path copy = [] {
    if (const char* tree = std::getenv("ORVANE_BENCH_TREE")) return fs::path(tree);
    fs::path to = fs::temp_directory_path() / "orvane-bench-include";
    if (!fs::exists(to / ".complete")) {
      fs::remove_all(to);
      std::error_code ec;
      fs::copy("/usr/include", to, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
               ec);
      std::ofstream(to / ".complete");
    }
    return to;
  }();
  return copy;
}

// The literal both searches look for; ORVANE_BENCH_QUERY names another.
std::string bench_query() {
  const char* q = std::getenv("ORVANE_BENCH_QUERY");
  return q ? q : "pthread_mutex_consistent";
}

void BM_ProjectSearchUsrInclude(benchmark::State& state) {
  const fs::path tree = include_copy();
  const std::string query = bench_query();
  size_t found = 0;
  for (auto _ : state) {
    auto matches = workspace::project_search::walk_files(
        tree, query, workspace::project_search::kSearchMatchLimit);
    found = matches.matches.size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(found);
  if (found == 0 || found >= workspace::project_search::kSearchMatchLimit)
    state.SkipWithError("the literal should match a few lines");
}
BENCHMARK(BM_ProjectSearchUsrInclude)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The bytes of every regular file under `root` that the walk reads (the same folders
// passed over, the same size limit), read by one thread in the order the folders list
// them, into one buffer, and nothing else done with them.
std::size_t bare_read(const fs::path& root) {
  std::vector<std::string> folders{root.native()};
  std::string buffer;
  std::size_t bytes = 0;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + e->d_name;
      if (e->d_type == DT_DIR) {
        if (name.front() != '.' && name != "dist" && name != "target" && name != "node_modules")
          folders.push_back(path);
        continue;
      }
      if (e->d_type != DT_REG) continue;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st;
      if (::fstat(fd, &st) == 0 &&
          static_cast<uint64_t>(st.st_size) <= workspace::project_search::kMaxSearchedFileBytes) {
        buffer.resize(static_cast<std::size_t>(st.st_size));
        for (std::size_t got = 0; got < buffer.size();) {
          const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        bytes += buffer.size();
      }
      ::close(fd);
    }
    ::closedir(dir);
  }
  return bytes;
}

void BM_BareReadUsrInclude(benchmark::State& state) {
  const fs::path tree = include_copy();
  std::size_t bytes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bytes = bare_read(tree));
  state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_BareReadUsrInclude)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Processor time of the waited-for children so far, in seconds.
double children_cpu_seconds() {
  rusage use{};
  ::getrusage(RUSAGE_CHILDREN, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Runs `rg -j1 -i -F -c` for the query on the tree; the number of matching lines it
// counted, or -1 when it could not run. Hidden files and ignore files are treated as
// the walk treats them.
long ripgrep_count(const std::string& query, const fs::path& tree) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string tree_arg = tree.string();
  std::vector<std::string> args = {"rg",       "-j1",           "-i", "-F",  "-c",    "--no-ignore",
                                   "--hidden", "--no-messages", "-e", query, tree_arg};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  long total = 0;
  // Lines of "path:count"; the count follows the last colon.
  for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const size_t colon = text.rfind(':', end);
    if (colon != std::string::npos && colon >= from)
      total += std::strtol(text.c_str() + colon + 1, nullptr, 10);
  }
  return total;
}

// The same search by `rg -j1`, as a timing peer: wall time per run, and its own
// processor time as the counter "rg_cpu_ms".
void BM_RipgrepJ1UsrInclude(benchmark::State& state) {
  const fs::path tree = include_copy();
  const std::string query = bench_query();
  long found = 0;
  const double cpu_before = children_cpu_seconds();
  for (auto _ : state) found = ripgrep_count(query, tree);
  const double cpu = children_cpu_seconds() - cpu_before;
  if (found < 0) return state.SkipWithError("rg is not installed (Debian package ripgrep)");
  state.counters["matches"] = static_cast<double>(found);
  state.counters["rg_cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RipgrepJ1UsrInclude)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// 200 files of five matching lines each in one project, none open.
struct ReplaceFixture {
  fs::path base =
      fs::temp_directory_path() / ("orvane-bench-replace-" + std::to_string(::getpid()));
  std::vector<fs::path> files;
  ReplaceFixture() {
    static bool registered = [] {
      actions::register_all();
      return true;
    }();
    (void)registered;
    fs::create_directories(base / "config" / "orvane-ide");
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    const fs::path root = base / "project";
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt") << "* " << root.string() << "\n";
    std::string text;
    for (int line = 0; line < 40; ++line)
      text += line % 8 == 0 ? "  value = alpha_token + other;\n"
                            : "  unrelated = something_else(with, arguments);\n";
    for (int i = 0; i < 200; ++i) {
      const fs::path file =
          root / ("dir" + std::to_string(i % 10)) / ("f" + std::to_string(i) + ".c");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << text;
      files.push_back(file);
    }
  }
  ~ReplaceFixture() { fs::remove_all(base); }
};

void BM_ProjectReplace1000MatchesIn200Files(benchmark::State& state) {
  ReplaceFixture fixture;
  gui::test::TestApp t;
  gui::Entity<workspace::Orvane> root;
  gui::Window* win = bench::open_root_window(t.app(), root, std::nullopt, {1200, 800});
  t.run_until_parked();
  // Each pass turns the text into the other one, so the files never need restoring.
  const char* from = "alpha_token";
  const char* to = "omega_token";
  size_t replaced = 0;
  for (auto _ : state) {
    root.update(t.app(), [&](workspace::Orvane& o, gui::Context<workspace::Orvane>& cx) {
      replaced = workspace::project_search::apply_replacement(o, from, to, fixture.files, *win, cx)
                     .replaced;
    });
    state.PauseTiming();
    t.run_until_parked();
    std::swap(from, to);
    state.ResumeTiming();
  }
  if (replaced != 1000) state.SkipWithError("expected 1,000 replacements");
}
BENCHMARK(BM_ProjectReplace1000MatchesIn200Files)->Unit(benchmark::kMillisecond);

}  // namespace
