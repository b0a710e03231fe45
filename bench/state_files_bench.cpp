// Reading each state file at the start, filled up to its reader's cap with what costs its
// reader the most: the densest JSON there is (a long array of zeros where the reader
// must read on, under a key it does not know), the 50 MB array of zeros of a damaged
// session.json, and text files of the shortest lines. Each figure must stay under 0.5 s.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ai/config.h"
#include "ai/store/chat_store.h"
#include "private_config.h"
#include "settings/settings.h"
#include "workspace/dock/dock.h"
#include "workspace/project_list.h"
#include "workspace/saved_panel/store.h"
#include "workspace/session.h"

namespace {

namespace fs = std::filesystem;

// `head`, then `item` repeated, then `tail`: `size` bytes at most.
std::string filled(const std::string& head, const std::string& item, const std::string& tail,
                   size_t size) {
  std::string text = head;
  const size_t room = size - head.size() - tail.size();
  text.reserve(size);
  while (text.size() + item.size() <= head.size() + room) text += item;
  text += tail;
  return text;
}

// A JSON object whose one unknown key holds zeros up to `size` bytes.
std::string zeros_under_unknown_key(size_t size) {
  return filled("{\"unknown\": [0", ",0", "]}", size);
}

struct Config {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-state-" + std::to_string(::getpid()));
  fs::path dir = bench::private_config(base);
  ~Config() { fs::remove_all(base); }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
  }
};

// Times `load` reading `file` written with `text`.
template <class Load>
void time_reading(benchmark::State& state, const std::string& file, const std::string& text,
                  Load load) {
  Config config;
  config.write(file, text);
  for (auto _ : state) benchmark::DoNotOptimize(load());
}

auto load_session = [] { return workspace::Session::load(); };

void BM_StateSessionArrayOfZerosAtCap(benchmark::State& state) {
  time_reading(state, "session.json", filled("[0", ",0", "]", workspace::Session::kMaxFileBytes),
               load_session);
}

// The damaged file that kept the window black: 26 million zeros, 50 MB.
void BM_StateSession50MBOfZeros(benchmark::State& state) {
  time_reading(state, "session.json", filled("[0", ",0", "]", size_t{50} << 20), load_session);
}

void BM_StateSessionUnknownKeyAtCap(benchmark::State& state) {
  time_reading(state, "session.json", zeros_under_unknown_key(workspace::Session::kMaxFileBytes),
               load_session);
}

// The densest session the reader keeps: tabs given as [path, row, col] arrays.
void BM_StateSessionOpenFilesAtCap(benchmark::State& state) {
  time_reading(state, "session.json",
               filled(R"({"projects": [{"root": "/p", "files": [["/p/a", 0, 0])",
                      R"(,["/p/a",0,0])", "]}]}", workspace::Session::kMaxFileBytes),
               load_session);
}

void BM_StateSettingsAtCap(benchmark::State& state) {
  time_reading(state, "settings.json", zeros_under_unknown_key(settings::kMaxFileBytes), [] {
    settings::load();
    return settings::current();
  });
}

// ai.json's reader takes at most 1 MiB.
void BM_StateAiConfigAtCap(benchmark::State& state) {
  time_reading(state, "ai.json", zeros_under_unknown_key(size_t{1} << 20),
               [] { return ai::AiConfig::load(); });
}

void BM_StateSavedGroupsAtCap(benchmark::State& state) {
  time_reading(state, "saved.json", zeros_under_unknown_key(workspace::saved_panel::kMaxFileBytes),
               [] { return workspace::saved_panel::load_all(); });
}

void BM_StateDockLayoutAtCap(benchmark::State& state) {
  time_reading(state, "sidebar-layout.txt",
               filled("", "\n", "", workspace::dock::DockLayout::kMaxFileBytes),
               [] { return workspace::dock::DockLayout::load(); });
}

// One folder named again on every line: each line is checked on the disk.
void BM_StateProjectListAtCap(benchmark::State& state) {
  Config config;
  config.write("projects.txt",
               filled("", config.base.string() + "\n", "", workspace::ProjectList::kMaxFileBytes));
  for (auto _ : state) benchmark::DoNotOptimize(workspace::ProjectList::load());
}

// One summary with the zeros under a key it does not know. The store writes its index
// again when it closes, so each pass starts from the file.
void BM_StateChatIndexAtCap(benchmark::State& state) {
  Config config;
  const std::string index =
      filled(R"([{"id": 1, "title": "", "root": null, "created": 0, "updated": 0, )"
             R"("messages": 0, "unknown": [0)",
             ",0", "]}]", ai::store::kMaxIndexBytes);
  for (auto _ : state) {
    state.PauseTiming();
    config.write("chats/index.json", index);
    state.ResumeTiming();
    std::optional<ai::store::ChatStore::Opened> opened(
        ai::store::ChatStore::open(config.dir / "chats"));
    benchmark::DoNotOptimize(opened->summaries);
    state.PauseTiming();
    opened.reset();  // the store's thread ends and writes the index
    state.ResumeTiming();
  }
}

// A valid 1 GiB chat and no index: the store reads each chat file's summary for the
// rebuilt index on its own thread. "open" is what the window's first frame waits for,
// "listed" the time until the rebuilt list reaches the panel. The file is written once
// into the temporary folder.
const Config& giant_chat_folder() {
  static const Config config;  // removed at exit
  static const bool written = [] {
    fs::create_directories(config.dir / "chats");
    std::ofstream out(config.dir / "chats" / "1.json", std::ios::binary);
    out << R"({"summary":{"id":1,"title":"Big","root":"/p","created":1,"updated":2,"messages":1},)"
        << R"("chat":{"title":"Big","root":"/p","created":1,"history":[{"User":")";
    const std::string block(size_t{1} << 20, 'x');
    for (int i = 0; i < 1023; ++i) out << block;
    out << R"("}],"entries":[],"context_file":null,"usage":{"prompt_tokens":0,)"
        << R"("completion_tokens":0,"cost":null},"context_tokens":0,"todos":[]}})";
    return true;
  }();
  (void)written;
  return config;
}

template <bool kUntilListed>
void time_giant_chat_folder(benchmark::State& state) {
  const Config& config = giant_chat_folder();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(config.dir / "chats" / "index.json");
    state.ResumeTiming();
    std::optional<ai::store::ChatStore::Opened> opened(
        ai::store::ChatStore::open(config.dir / "chats"));
    if (kUntilListed && opened->rebuilt) {
      std::optional<std::vector<ai::store::Summary>> listed = opened->rebuilt->wait();
      if (!listed || listed->size() != 1) state.SkipWithError("the chat is not listed");
    }
    state.PauseTiming();
    opened.reset();
    state.ResumeTiming();
  }
}

void BM_StateChatsGiBChatNoIndexOpen(benchmark::State& state) {
  time_giant_chat_folder<false>(state);
}
void BM_StateChatsGiBChatNoIndexListed(benchmark::State& state) {
  time_giant_chat_folder<true>(state);
}

#define STATE_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

STATE_BENCHMARK(BM_StateSessionArrayOfZerosAtCap);
STATE_BENCHMARK(BM_StateSession50MBOfZeros);
STATE_BENCHMARK(BM_StateSessionUnknownKeyAtCap);
STATE_BENCHMARK(BM_StateSessionOpenFilesAtCap);
STATE_BENCHMARK(BM_StateSettingsAtCap);
STATE_BENCHMARK(BM_StateAiConfigAtCap);
STATE_BENCHMARK(BM_StateSavedGroupsAtCap);
STATE_BENCHMARK(BM_StateDockLayoutAtCap);
STATE_BENCHMARK(BM_StateProjectListAtCap);
STATE_BENCHMARK(BM_StateChatIndexAtCap);
STATE_BENCHMARK(BM_StateChatsGiBChatNoIndexOpen);
STATE_BENCHMARK(BM_StateChatsGiBChatNoIndexListed);

}  // namespace
