// Git backend figures on generated repositories: the working-tree status with line
// totals against git's own status and numstat run alone (20,000 files, 2,000 changed),
// and the 400-commit history load against git's own log and remote list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/split.h"
#include "git/history.h"
#include "git/status.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20'000;
constexpr int kChanged = 2'000;
constexpr int kHistoryCommits = 600;

void git(const fs::path& repo, std::vector<std::string> args, std::string input = {}) {
  platform::SpawnOptions o;
  o.argv = {"git", "-C", repo.string()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  platform::RunOptions ro;
  if (!input.empty()) {
    o.stdin_mode = platform::StdinMode::Pipe;
    ro.input = std::move(input);
  }
  auto out = platform::run(o, ro);
  if (!out.ok() || !out->status.success()) {
    fprintf(stderr, "git %s failed: %s\n", args.front().c_str(),
            out.ok() ? out->err.c_str() : out.message().c_str());
    std::exit(1);
  }
}

// A temporary world with its own git configuration, removed at exit.
struct Fixtures {
  fs::path root;
  fs::path status_repo;
  fs::path history_repo;

  Fixtures() {
    std::string pattern = (fs::temp_directory_path() / "orvane-git-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "home");
    std::ofstream(root / "home" / ".gitconfig") << "";
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("GIT_CONFIG_GLOBAL", (root / "home" / ".gitconfig").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    status_repo = make_status_repo();
    history_repo = make_history_repo();
  }
  ~Fixtures() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path init(const std::string& name) {
    fs::path repo = root / name;
    fs::create_directories(repo);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"config", "user.name", "Bench"});
    git(repo, {"config", "user.email", "bench@example.com"});
    return repo;
  }

  static fs::path file_of(const fs::path& repo, int i) {
    return repo / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".txt");
  }

  fs::path make_status_repo() {
    fs::path repo = init("status");
    // Files older than the index, as in a real checkout: git then trusts their stat data
    // instead of re-reading every file written in the same second as the index.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < kFiles; ++i) {
      fs::path file = file_of(repo, i);
      if (i % 100 == 0) fs::create_directories(file.parent_path());
      {
        std::ofstream out(file);
        for (int line = 0; line < 20; ++line) out << "line " << line << " of file " << i << "\n";
      }
      fs::last_write_time(file, old);
    }
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "files"});
    for (int i = 0; i < kFiles; i += kFiles / kChanged) {
      std::ofstream out(file_of(repo, i), std::ios::app);
      out << "an added line\n";
    }
    git(repo, {"status", "-s"});  // lets git refresh its index once, as any use would
    return repo;
  }

  // Main with a side branch merged back every seventh commit, and a few open branches.
  fs::path make_history_repo() {
    fs::path repo = init("history");
    std::string stream;
    int mark = 0, main_tip = 0;
    auto commit = [&](const std::string& ref, int from, int merge) {
      ++mark;
      stream += "commit " + ref + "\nmark :" + std::to_string(mark) + "\ncommitter Bench <b@e> " +
                std::to_string(1700000000 + mark) + " +0000\ndata 7\nsubject\n";
      if (from) stream += "from :" + std::to_string(from) + "\n";
      if (merge) stream += "merge :" + std::to_string(merge) + "\n";
      stream += "\n";
      return mark;
    };
    while (mark < kHistoryCommits) {
      main_tip = commit("refs/heads/main", main_tip, 0);
      if (mark % 7 == 0) {
        std::string side = "refs/heads/side" + std::to_string(mark);
        int s = commit(side, main_tip, 0);
        s = commit(side, s, 0);
        main_tip = commit("refs/heads/main", main_tip, s);
      }
    }
    git(repo, {"fast-import", "--quiet"}, stream);
    return repo;
  }
};

Fixtures& fixtures() {
  static Fixtures f;
  return f;
}

void run_git(const fs::path& repo, const std::vector<std::string>& args) {
  platform::SpawnOptions o;
  o.argv = {"git", "-C", repo.string()};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  auto out = platform::run(o);
  benchmark::DoNotOptimize(out);
}

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration times git's own commands and then ours back to back, so both see the
// same machine load; the reported time is ours, the counters give both and their ratio.
void report(benchmark::State& state, double git_total, double ours_total) {
  double n = static_cast<double>(state.iterations());
  state.counters["git_ms"] = git_total * 1000 / n;
  state.counters["ours_ms"] = ours_total * 1000 / n;
  state.counters["ratio"] = ours_total / git_total;
  state.counters["extra_ms"] = (ours_total - git_total) * 1000 / n;
}

void BM_StatusWithLineTotals(benchmark::State& state) {
  const fs::path& repo = fixtures().status_repo;
  double git_total = 0, ours_total = 0;
  for (auto _ : state) {
    git_total += seconds_of([&] {
      run_git(repo, {"status", "--porcelain=v2"});
      run_git(repo, {"diff", "--numstat"});
    });
    double ours = seconds_of([&] {
      auto files = git::changed_files(repo);
      auto totals = git::change_totals(repo);
      if (!files || files->size() != kChanged || !totals || totals->added != kChanged)
        state.SkipWithError("unexpected status");
    });
    ours_total += ours;
    state.SetIterationTime(ours);
  }
  report(state, git_total, ours_total);
}
BENCHMARK(BM_StatusWithLineTotals)->Unit(benchmark::kMillisecond)->UseManualTime();

const std::vector<std::string> kLogArgs = {"log", "--all", "--topo-order", "-n400",
                                           "--format=%H%x00%P%x00%an%x00%ct%x00%s%x00%D%x1e"};

void BM_LoadHistory(benchmark::State& state) {
  const fs::path& repo = fixtures().history_repo;
  double git_total = 0, ours_total = 0;
  for (auto _ : state) {
    git_total += seconds_of([&] {
      run_git(repo, kLogArgs);
      run_git(repo, {"remote"});
    });
    double ours = seconds_of([&] {
      auto rows = git::load_history(repo);
      if (!rows || rows->size() != git::kHistoryLimit) state.SkipWithError("unexpected history");
    });
    ours_total += ours;
    state.SetIterationTime(ours);
  }
  report(state, git_total, ours_total);
}
BENCHMARK(BM_LoadHistory)->Unit(benchmark::kMillisecond)->UseManualTime();

// The part of a load that is ours: parsing the log's 400 records and laying out lanes.
void BM_ParseAndLayOut400Commits(benchmark::State& state) {
  platform::SpawnOptions o;
  o.argv = {"git", "-C", fixtures().history_repo.string()};
  o.argv.insert(o.argv.end(), kLogArgs.begin(), kLogArgs.end());
  std::string log = platform::run(o)->out;
  for (auto _ : state) {
    std::vector<git::Commit> commits;
    for (std::string_view record : core::split(log, "\x1e"))
      if (auto c = git::parse_commit_record(record, {})) commits.push_back(std::move(*c));
    auto rows = git::layout_lanes(std::move(commits));
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ParseAndLayOut400Commits)->Unit(benchmark::kMicrosecond);

}  // namespace
