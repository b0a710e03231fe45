// The assistant panel's engine: applying a streamed reply of 2,000 text pieces and 20
// tool calls to the panel state (UI-thread time), saving and opening a chat of 1,000
// entries (the store thread's printing and writing; reading a chat back), and opening a
// saved chat of 200 MB: the UI thread's time, the memory the open chat holds, and the
// whole reading, which is what the UI thread did when it read chats itself; and copying
// all of that chat.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "ai/config.h"
#include "ai/store/chat_store.h"
#include "gui/test.h"
#include "platform/fs.h"
#include "resident.h"
#include "workspace/assistant/panel.h"

namespace {

namespace fs = std::filesystem;
using namespace workspace::assistant;
using ai::client::StreamDone;
using ai::client::StreamEvent;
using Cx = AssistantPanel::Cx;

fs::path bench_dir() {
  fs::path dir = fs::temp_directory_path() / ("orvane-bench-chats-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// A panel with a store in a temporary settings folder and a ready local model.
struct PanelFixture {
  fs::path config = bench_dir() / "config";
  gui::App app;
  gui::Entity<AssistantPanel> panel;
  PanelFixture() {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    app.use_manual_clock();
    ai::AiConfig config;
    config.provider = ai::Provider::Local;
    config.local_model = "m";
    app.set_global(config);
    panel = app.create<AssistantPanel>(
        [](Cx& cx) { return AssistantPanel(gui::WeakEntity<workspace::Orvane>(), cx); });
    panel.update(app, [](AssistantPanel& p, Cx& cx) {
      p.run_starter = [](ai::agent::RunInputs, gui::App&) { return gui::Task<>(); };
      p.model_loader = [](const ai::AiConfig&) {
        return Result<std::vector<ai::client::ModelInfo>>(err("No models here."));
      };
      p.set_project(std::pair(fs::path("/bench"), std::string("bench")), cx);
    });
  }
  ~PanelFixture() {
    panel = {};
    app.run_until_parked();
    fs::remove_all(config);
  }
};

// A reply as the run hands it over: text pieces in batches of `batch`, then 20 tool calls
// announced, recorded, run and answered.
void apply_reply(PanelFixture& f, size_t batch) {
  f.panel.update(f.app, [&](AssistantPanel& p, Cx& cx) {
    // A new chat each time, so that every reply is saved at the same cost.
    p.active_chat.reset();
    p.send("go", {}, cx);
    ChatId id = *p.active_chat;
    std::vector<StreamEvent> events;
    for (size_t i = 0; i < 2000; ++i) {
      events.push_back({StreamEvent::Text{i % 40 == 39 ? "word.\n\n" : "word "}});
      if (events.size() == batch) {
        p.apply_stream_event(id, std::move(events), cx);
        events.clear();
      }
    }
    if (!events.empty()) p.apply_stream_event(id, std::move(events), cx);
    StreamDone done;
    std::vector<StreamEvent> announced;
    for (int c = 0; c < 20; ++c) {
      announced.push_back({StreamEvent::ToolCallStarted{"read_file"}});
      done.tool_calls.push_back(
          {"call" + std::to_string(c), "read_file", R"({"path":"src/a.rs"})"});
    }
    p.apply_stream_event(id, std::move(announced), cx);
    p.add_tool_blocks(id, done, cx);
    for (const auto& call : done.tool_calls) {
      p.set_tool_state(id, call.id, ToolState::done(),
                       ToolDetail{ToolDetail::Text{"1 | fn main() {}"}}, cx);
      p.push_tool_result(id, call.id, "1 | fn main() {}", cx);
    }
    p.attach_tool_images(id, cx);
    p.finish_reply(id, cx);
  });
}

void BM_ApplyStreamedReply(benchmark::State& state) {
  PanelFixture f;
  for (auto _ : state) apply_reply(f, static_cast<size_t>(state.range(0)));
}
// The run hands over what arrived since its last look: one piece at a time at worst.
BENCHMARK(BM_ApplyStreamedReply)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// A chat of 1,000 entries: user messages and replies with text and a tool block.
Chat big_chat() {
  Chat chat = Chat::create(1, "/bench", 1);
  gui::Instant now{};
  for (int i = 0; i < 500; ++i) {
    chat.entries.push_back({ChatEntry::User{
        "Please look at file " + std::to_string(i), {"src/a.rs"}, {}, std::nullopt}});
    chat.history.push_back(Message::user("Please look at file " + std::to_string(i)));
    ChatEntry::Assistant reply{{}, "model", "1.2k tokens", now, gui::milliseconds(900)};
    reply.blocks.push_back(ReplyBlock::text(std::string(400, 'x') + " done.", kRevealAll));
    reply.blocks.push_back({ReplyBlock::Tool{
        ToolState::done(), "c" + std::to_string(i), "read_file", "Read src/a.rs", "Read src/a.rs",
        ToolDetail{ToolDetail::Text{std::string(2000, 'y')}}, false}});
    chat.entries.push_back({std::move(reply)});
    chat.history.push_back({Message::Assistant{std::string(400, 'x'), {}, {}}});
  }
  return chat;
}

// What the chat-store thread does for one save: print the file and write it.
void BM_SaveChat1000Entries(benchmark::State& state) {
  Chat chat = big_chat();
  ai::Json value = *ai::store::to_json(chat.to_saved());
  fs::path dir = bench_dir();
  for (auto _ : state) {
    std::string text = *ai::store::chat_file_text(chat.summary(), value);
    benchmark::DoNotOptimize(ai::store::write_atomic(dir / "1.json", text).ok());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveChat1000Entries)->Unit(benchmark::kMillisecond);

// What the UI thread does for one save: the stored form as a JSON value.
void BM_SaveChat1000EntriesUiThread(benchmark::State& state) {
  Chat chat = big_chat();
  for (auto _ : state) benchmark::DoNotOptimize(ai::store::to_json(chat.to_saved()).ok());
}
BENCHMARK(BM_SaveChat1000EntriesUiThread)->Unit(benchmark::kMillisecond);

// Chat 1 of `store` read as opening it reads it: the file, its parse, its records and the
// entries rebuilt. Gives the number of entries.
size_t read_whole_chat(const ai::store::ChatStore& store) {
  Result<ai::Json> loaded = store.load(1);
  Result<ai::store::SavedChat> saved = ai::store::saved_chat_from_value(*loaded);
  std::vector<ChatEntry> entries;
  entries.reserve(saved->entries.size());
  for (auto& e : saved->entries)
    entries.push_back(ChatEntry::from_saved(std::move(e), gui::Instant{}));
  return entries.size();
}

// Opening it: reading the file, parsing, reading the records and rebuilding the entries.
void BM_OpenChat1000Entries(benchmark::State& state) {
  Chat chat = big_chat();
  fs::path dir = bench_dir();
  ai::Json value = *ai::store::to_json(chat.to_saved());
  (void)ai::store::write_atomic(dir / "1.json", *ai::store::chat_file_text(chat.summary(), value));
  ai::store::ChatStore::Opened opened = ai::store::ChatStore::open(dir);
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_whole_chat(opened.store));
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenChat1000Entries)->Unit(benchmark::kMillisecond);

// A chat of about 200 MB, under the 256 MiB cap: 8,000 turns of a question, a reply of
// 4 KB with a command's 16 KiB of output, and their history.
struct BigChatFolder {
  fs::path config = bench_dir() / "big";
  BigChatFolder();
  ~BigChatFolder() {
    fs::remove_all(config);
    std::error_code ec;
    fs::remove(config.parent_path(), ec);  // the run's folder, once nothing else is in it
  }
};

BigChatFolder::BigChatFolder() {
  fs::path chats = config / "orvane-ide" / "chats";
  fs::create_directories(chats);
  Chat chat = Chat::create(1, "/bench", 1);
  chat.title = "Big";
  gui::Instant now{};
  const std::string reply(4000, 'x');
  const std::string output(16 << 10, 'y');
  for (int i = 0; i < 8000; ++i) {
    chat.entries.push_back(
        {ChatEntry::User{"Please run the tests " + std::to_string(i), {}, {}, std::nullopt}});
    chat.history.push_back(Message::user("Please run the tests " + std::to_string(i)));
    ChatEntry::Assistant answer{{}, "model", "1.2k tokens", now, gui::milliseconds(900)};
    answer.blocks.push_back(ReplyBlock::text(reply, kRevealAll));
    answer.blocks.push_back({ReplyBlock::Tool{
        ToolState::done(), "c" + std::to_string(i), "run_command", "Run make", "Ran make",
        ToolDetail{ToolDetail::Command{"make test", output}}, false}});
    chat.entries.push_back({std::move(answer)});
    chat.history.push_back({Message::Assistant{reply, {}, {}}});
  }
  ai::Json value = *ai::store::to_json(chat.to_saved());
  (void)ai::store::write_atomic(chats / "1.json",
                                *ai::store::chat_file_text(chat.summary(), value));
  std::string index = "[" + ai::to_compact(*ai::store::to_json(chat.summary())) + "]";
  (void)ai::store::write_atomic(chats / "index.json", index);
}

// The settings folder holding it, made once and removed when the run ends.
const fs::path& big_chat_folder() {
  static const BigChatFolder folder;
  return folder.config;
}

double thread_seconds() {
  struct timespec t;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Heap bytes in use, in megabytes.
double heap_megabytes() {
  return static_cast<double>(::mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The UI thread's part of opening it: showing the chat by its summary, then taking it
// from the store's thread. The wait between is the store's. Then what the open chat
// holds: resident and heap memory kept once it is open and after scrolling through it
// from the top to the end, and the bytes its entries and history hold. With the argument
// 1 the chat is held whole, as every chat was before large ones stayed in their files.
void BM_OpenBigChatUiThread(benchmark::State& state) {
  setenv("XDG_CONFIG_HOME", big_chat_folder().c_str(), 1);
  const bool whole = state.range(0) == 1;
  gui::App app;
  app.use_manual_clock();
  std::map<std::string, double> figures;
  for (auto _ : state) {
    ::malloc_trim(0);
    const double before = bench::resident_megabytes();
    const double heap_before = heap_megabytes();
    gui::Entity<AssistantPanel> panel = app.create<AssistantPanel>(
        [](Cx& cx) { return AssistantPanel(gui::WeakEntity<workspace::Orvane>(), cx); });
    panel.update(app, [&](AssistantPanel& p, Cx&) {
      if (whole) p.memory.whole_file_bytes = SIZE_MAX;
    });
    double ui = thread_seconds();
    panel.update(app, [](AssistantPanel& p, Cx& cx) { p.show_chat(1, cx); });
    ui = thread_seconds() - ui;
    panel.read(app).drain_store();
    const double taking = thread_seconds();
    app.run_until_parked();
    ui += thread_seconds() - taking;
    const Chat* chat = panel.read(app).chats.empty() ? nullptr : &panel.read(app).chats[0];
    if (!chat || chat->entries.size() != 16000) {
      state.SkipWithError(
          ("the chat did not open: " + std::to_string(chat ? chat->entries.size() : 0)).c_str());
      break;
    }
    state.SetIterationTime(ui);
    auto measure = [&](const std::string& when) {
      ::malloc_trim(0);
      figures["kept_MB" + when] = bench::resident_megabytes() - before;
      figures["heap_MB" + when] = heap_megabytes() - heap_before;
      figures["held_MB" + when] = static_cast<double>(chat->held_bytes()) / 1e6;
    };
    measure("");
    // A page of the list at a time, as the view asks for what it shows.
    double scrolling = 0;
    for (size_t first = 0; first < 16000; first += 6) {
      const double start = thread_seconds();
      panel.update(app,
                   [&](AssistantPanel& p, Cx& cx) { p.need_entries(1, first, first + 6, cx); });
      panel.read(app).drain_store();
      app.run_until_parked();
      scrolling += thread_seconds() - start;
    }
    figures["scroll_ui_ms_per_page"] = scrolling * 1e3 / (16000.0 / 6);
    measure("_scrolled");
    panel = {};
    app.run_until_parked();
  }
  state.counters["file_MB"] =
      static_cast<double>(fs::file_size(big_chat_folder() / "orvane-ide" / "chats" / "1.json")) /
      1e6;
  for (const auto& [name, value] : figures) state.counters[name] = value;
}
BENCHMARK(BM_OpenBigChatUiThread)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Select all and copy in the 200 MB chat once open: the UI thread's part (asking, then
// setting the clipboard), while the store's thread reads back every entry left in the file
// to put the text together ("store_s", its wall time); what the clipboard got, and what
// the chat holds after.
void BM_CopyBigChatUiThread(benchmark::State& state) {
  setenv("XDG_CONFIG_HOME", big_chat_folder().c_str(), 1);
  gui::App app;
  app.use_manual_clock();
  auto clipboard = std::make_unique<gui::test::TestPlatform>();
  gui::test::TestPlatform* platform = clipboard.get();
  app.set_platform(std::move(clipboard));
  gui::Entity<AssistantPanel> panel = app.create<AssistantPanel>(
      [](Cx& cx) { return AssistantPanel(gui::WeakEntity<workspace::Orvane>(), cx); });
  panel.update(app, [](AssistantPanel& p, Cx& cx) { p.show_chat(1, cx); });
  panel.read(app).drain_store();
  app.run_until_parked();
  const Chat* chat = panel.read(app).chats.empty() ? nullptr : &panel.read(app).chats[0];
  if (!chat || chat->entries.size() != 16000) {
    state.SkipWithError("the chat did not open");
    return;
  }
  const double held_before = static_cast<double>(chat->held_bytes()) / 1e6;
  double store_seconds = 0;
  for (auto _ : state) {
    platform->clipboard.reset();
    double ui = thread_seconds();
    panel.update(app, [](AssistantPanel& p, Cx& cx) {
      p.select_whole_chat();
      p.copy_selection(cx);
    });
    ui = thread_seconds() - ui;
    const auto wall = std::chrono::steady_clock::now();
    panel.read(app).drain_store();
    store_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double taking = thread_seconds();
    app.run_until_parked();
    ui += thread_seconds() - taking;
    state.SetIterationTime(ui);
  }
  const std::optional<std::string> copied =
      platform->clipboard ? platform->clipboard->text() : std::nullopt;
  state.counters["copied_MB"] = copied ? static_cast<double>(copied->size()) / 1e6 : 0;
  state.counters["store_s"] = store_seconds / static_cast<double>(state.iterations());
  state.counters["held_MB_before"] = held_before;
  state.counters["held_MB_after"] = static_cast<double>(chat->held_bytes()) / 1e6;
}
BENCHMARK(BM_CopyBigChatUiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// All of the reading: the file, its parse, its records and the entries rebuilt.
void BM_OpenBigChatWholeReading(benchmark::State& state) {
  ai::store::ChatStore::Opened opened =
      ai::store::ChatStore::open(big_chat_folder() / "orvane-ide" / "chats");
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_whole_chat(opened.store));
  }
}
BENCHMARK(BM_OpenBigChatWholeReading)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
