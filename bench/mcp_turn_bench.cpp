// The MCP start-ups of one three-step agent turn with a server that never answers
// "initialize" beside three working ones: the start-up before each of the three model
// requests and before each of the two tool calls between them, then the calls. The
// handshake limit is cut to 1 s so that the figure comes quickly; with the real 30 s
// limit every wait is thirty times as long.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "ai/mcp/registry.h"
#include "ai/mcp/tools.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A server in sh that answers the handshake, lists one tool and answers its calls.
constexpr const char* kWorkingServer = R"(#!/bin/sh
while IFS= read -r line; do
  id=$(printf '%s' "$line" | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
  case "$line" in
    *'"initialize"'*) printf '{"jsonrpc":"2.0","id":%s,"result":{}}\n' "$id" ;;
    *'"tools/list"'*) printf '{"jsonrpc":"2.0","id":%s,"result":{"tools":[{"name":"t"}]}}\n' "$id" ;;
    *'"tools/call"'*) printf '{"jsonrpc":"2.0","id":%s,"result":{"content":[]}}\n' "$id" ;;
  esac
done
)";

struct Folder {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-mcp-" + std::to_string(::getpid()));
  fs::path root = base / "project";
  fs::path global = base / "mcp.json";
  Folder() {
    fs::create_directories(root);
    const fs::path server = base / "server.sh";
    std::ofstream(server) << kWorkingServer;
    fs::permissions(server, fs::perms::owner_all);
    std::string entries = R"("hang": {"command": "sleep", "args": ["1000"]})";
    for (const char* name : {"one", "two", "three"})
      entries += std::string(R"(, ")") + name + R"(": {"command": ")" + server.string() + R"("})";
    std::ofstream(global) << R"({"mcpServers": {)" << entries << "}}";
  }
  ~Folder() { fs::remove_all(base); }
};

void forget_failures() {
  ai::mcp::Registry& r = ai::mcp::registry();
  std::lock_guard lock(r.mutex);
  r.failures.clear();
}

// One turn; with `forgetting`, every start-up forgets the failures before it, which is
// how the start-up behaved before failures were kept: the hanging server every time.
void turn(benchmark::State& state, const Folder& folder, bool forgetting) {
  ai::mcp::StartOptions options{.request_limit = 1s, .trust = nullptr};
  options.run = ai::mcp::next_run();
  auto start = [&] {
    if (forgetting) forget_failures();
    return ai::mcp::start_servers(folder.global, folder.root, options);
  };
  for (int step = 0; step < 3; ++step) {
    if (start().size() != 3) state.SkipWithError("the working servers didn't start");
    if (step == 2) break;
    start();
    benchmark::DoNotOptimize(ai::mcp::call_tool(folder.root, "mcp__one__t", {}));
  }
}

void time_turns(benchmark::State& state, bool forgetting) {
  Folder folder;
  for (auto _ : state) {
    turn(state, folder, forgetting);
    state.PauseTiming();
    forget_failures();  // each turn starts afresh
    state.ResumeTiming();
  }
}

void BM_McpThreeStepTurnWithAHangingServer(benchmark::State& state) {
  time_turns(state, false);
}
void BM_McpThreeStepTurnRetryingAtEveryCall(benchmark::State& state) {
  time_turns(state, true);
}

}  // namespace

BENCHMARK(BM_McpThreeStepTurnWithAHangingServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_McpThreeStepTurnRetryingAtEveryCall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
