// The UI thread's share of a core while a language server floods the client with what no
// view shows, or with progress reports far faster than frames show them: the fake server
// (tests/helpers/fake_lsp_server, "fake/flood") writes 200,000 notifications as fast as its pipe
// takes them, and this thread runs the UI loop until the answer that follows them is back.
// "ui_core" is the UI thread's processor time per second of flood (1.0 is a whole core),
// "ui_us_per_msg" the same per notification; the reader thread's work is not in either.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "gui/app.h"
#include "lsp/server.h"
#include "platform/process.h"
#include "platform/process_clock.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lsp::Json;

constexpr long kMessages = 200'000;
const fs::path kFake = fs::path(ORVANE_TEST_HELPERS_DIR) / "fake_lsp_server";

// Runs the UI loop until `done`, at most 60 s; false when it never held.
template <class F>
bool run_until(gui::App& app, F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    app.run_until_parked();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    app.foreground().wait_for_work(deadline);
  }
}

void flood(benchmark::State& state, const Json& message, const std::string& counter = "") {
  // A server that ends while its last messages are written must not end the run.
  static const bool signals = (platform::init_process_signals(), true);
  (void)signals;
  auto root = platform::make_private_temp_dir("orvane-flood-bench");
  if (!root) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const lsp::ServerSpec descriptor{"fake", "Fake", "", {{kFake.string(), {}}}, std::nullopt};
  double ui_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    gui::App app;
    auto server = app.create<lsp::LanguageServer>([&](gui::Context<lsp::LanguageServer>& cx) {
      return lsp::LanguageServer::start(descriptor, *root, cx);
    });
    if (!run_until(app, [&] { return server.read(app).status().is_ready(); })) {
      state.SkipWithError("the fake server never became ready");
      return;
    }
    const auto cpu_before = platform::current_thread_cost();
    const auto wall_before = std::chrono::steady_clock::now();
    auto pending = server.update(app, [&](lsp::LanguageServer& s, auto&) {
      return s.send_request("fake/flood",
                            {{"count", kMessages}, {"message", message}, {"counter", counter}});
    });
    const bool answered = run_until(app, [&] { return pending.reply.settled(); });
    const auto cpu_after = platform::current_thread_cost();
    const auto wall_after = std::chrono::steady_clock::now();
    if (!answered || !cpu_before || !cpu_after) {
      state.SkipWithError("the flood never ended");
      return;
    }
    ui_seconds += std::chrono::duration<double>(cpu_after->cpu - cpu_before->cpu).count();
    wall_seconds += std::chrono::duration<double>(wall_after - wall_before).count();
  }
  fs::remove_all(*root);
  state.counters["ui_core"] = ui_seconds / wall_seconds;
  state.counters["ui_us_per_msg"] =
      ui_seconds * 1e6 / (static_cast<double>(state.iterations()) * kMessages);
  state.counters["flood_s"] = wall_seconds / static_cast<double>(state.iterations());
}

void BM_LspLogMessageFlood(benchmark::State& state) {
  flood(state, {{"jsonrpc", "2.0"},
                {"method", "window/logMessage"},
                {"params",
                 {{"type", 4},
                  {"message",
                   "[Trace - 12:00:00] Received notification 'textDocument/"
                   "publishDiagnostics' in 3ms: 17 diagnostics for file:///p/a.go"}}}});
}

void BM_LspProgressReportFlood(benchmark::State& state) {
  flood(state,
        {{"jsonrpc", "2.0"},
         {"method", "$/progress"},
         {"params",
          {{"token", "index"}, {"value", {{"kind", "report"}, {"message", "3/10 packages"}}}}}});
}

// Reports whose percentage counts up and starts again: each changes what the status bar
// draws.
void BM_LspProgressPercentageFlood(benchmark::State& state) {
  flood(state,
        {{"jsonrpc", "2.0"},
         {"method", "$/progress"},
         {"params", {{"token", "index"}, {"value", {{"kind", "report"}, {"percentage", 0}}}}}},
        "/params/value/percentage");
}

}  // namespace

BENCHMARK(BM_LspLogMessageFlood)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LspProgressReportFlood)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LspProgressPercentageFlood)->Unit(benchmark::kMillisecond)->Iterations(3);
