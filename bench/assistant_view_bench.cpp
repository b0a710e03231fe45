// The assistant panel in the whole window at 1512 × 870 with a chat of 1,000 entries
// (messages, replies with text and code, tool calls): a frame while a reply streams in,
// a frame that scrolls the message list by a page, opening the stored chat from the
// history up to its first drawn frame, and a frame of a reply that runs with nothing
// arriving.
#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ai/config.h"
#include "gui/test.h"
#include "platform/process.h"
#include "private_config.h"
#include "repaint.h"
#include "ui/assets.h"
#include "window_fixture.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/state.h"

namespace {

namespace fs = std::filesystem;
using namespace workspace::assistant;
using Cx = AssistantPanel::Cx;

// Entries in turns of four: a question, a reply of text with a code block, a reply of
// three tool calls, a plain reply.
std::vector<ChatEntry> long_chat(gui::Instant now) {
  std::vector<ChatEntry> entries;
  for (int i = 0; entries.size() < 1000; ++i) {
    const std::string n = std::to_string(i);
    entries.push_back(
        {ChatEntry::User{"Question " + n + ": why does the parser stop at line " + n + "?",
                         {"src/parse.cpp"},
                         {},
                         std::nullopt}});
    ChatEntry::Assistant code{
        {}, "vendor/model-" + n, "1,200 tokens", now, gui::milliseconds(4200)};
    code.blocks.push_back(ReplyBlock::text(
        "It stops because the **loop** ends early.\n\n```cpp\nfor (int i = 0; i < n; ++i) {\n  "
        "step(i);\n}\n```\n\nMove the check after the step.",
        kRevealAll));
    entries.push_back({std::move(code)});
    ChatEntry::Assistant tools{{}, "vendor/model", std::nullopt, now, gui::milliseconds(900)};
    for (int c = 0; c < 3; ++c) {
      tools.blocks.push_back({ReplyBlock::Tool{ToolState::done(), "c" + n + "-" + std::to_string(c),
                                               "read_file", "Reading src/a.cpp", "Read src/a.cpp",
                                               ToolDetail{ToolDetail::Text{"1\tint a;"}}, false}});
    }
    entries.push_back({std::move(tools)});
    ChatEntry::Assistant plain{{}, "vendor/model", std::nullopt, now, gui::milliseconds(1500)};
    plain.blocks.push_back(
        ReplyBlock::text("Done. The parser now reads every line, and the tests pass.", kRevealAll));
    entries.push_back({std::move(plain)});
  }
  entries.resize(1000);
  return entries;
}

struct Window {
  fs::path base = fs::temp_directory_path() / ("orvane-bench-chat-" + std::to_string(::getpid()));
  std::unique_ptr<gui::test::TestApp> t;
  std::unique_ptr<gui::test::TestWindow> w;
  gui::Entity<workspace::Orvane> root;
  QImage target{1512, 870, QImage::Format_ARGB32_Premultiplied};
  fs::path project = base / "project";
  ChatId id = 0;

  Window() {
    static const bool signals = (platform::init_process_signals(), true);
    (void)signals;
    bench::private_config(base);
    fs::create_directories(project);
    std::ofstream(base / "config" / "orvane-ide" / "projects.txt")
        << "* " << project.string() << "\n";
    t = std::make_unique<gui::test::TestApp>();
    t->app().set_asset_source(ui::asset_source());
    ai::AiConfig config;
    config.provider = ai::Provider::Local;
    config.local_model = "vendor/model";
    t->app().set_global(config);
    w = std::make_unique<gui::test::TestWindow>(bench::open_root(*t, root, std::nullopt));
    root.update(t->app(), [](workspace::Orvane& o, auto&) { bench::open_assistant(o); });
    panel([&](AssistantPanel& p, Cx& cx) {
      p.run_starter = [](ai::agent::RunInputs, gui::App&) { return gui::Task<>(); };
      Chat chat = Chat::create(p.next_chat_id++, project, p.now_seconds());
      chat.title = "A long chat";
      chat.entries = long_chat(cx.now());
      id = chat.id;
      p.chats.push_back(std::move(chat));
      p.active_chat = id;
      p.follow_bottom = true;
      p.save_chat(id, cx);
      cx.notify();
    });
    draw();
  }
  ~Window() {
    w.reset();
    root = {};
    t.reset();
    fs::remove_all(base);
  }
  void panel(const std::function<void(AssistantPanel&, Cx&)>& fn) {
    workspace::assistant::state(root.read(t->app())).panel.update(t->app(), fn);
  }
  // A reply of the chat that runs, with nothing in it yet.
  void start_reply() {
    panel([&](AssistantPanel& p, Cx& cx) {
      Chat& chat = *p.find_chat(id);
      chat.entries.push_back(p.new_reply_entry(cx));
      chat.run = gui::Task<>();
    });
  }
  // Draws until nothing asks for another frame (setup only: the manual clock stands
  // still, so a running animation keeps asking for frames).
  void draw() {
    t->run_until_parked();
    w->draw();
    bench::repaint(*w, target);
  }
  // One frame as the window system asks for it: `dt` later, the work that came due, then
  // one drawn and repainted frame.
  void frame(gui::Duration dt = gui::milliseconds(16)) {
    t->app().advance_clock(dt);
    t->app().run_until_parked();
    w->window().draw();
    bench::repaint(*w, target);
  }
};

// The last reply runs and gets a few words each frame, as a stream delivers them.
void BM_ChatStreamingFrame(benchmark::State& state) {
  Window win;
  win.start_reply();
  win.draw();
  for (auto _ : state) {
    win.panel([&](AssistantPanel& p, Cx& cx) {
      // Replies of up to 4 KB, each streamed from its start.
      Chat& chat = *p.find_chat(win.id);
      const auto& blocks = chat.entries.back().assistant()->blocks;
      if (!blocks.empty() && std::get<ReplyBlock::Text>(blocks.back().kind).text.size() > 4096) {
        chat.entries.back() = p.new_reply_entry(cx);
      }
      std::vector<ai::client::StreamEvent> events;
      events.push_back({ai::client::StreamEvent::Text{"more words of the answer "}});
      events.push_back({ai::client::StreamEvent::Text{"and a line.\n\n"}});
      p.apply_stream_event(win.id, std::move(events), cx);
    });
    win.frame();
  }
}
BENCHMARK(BM_ChatStreamingFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A wheel of one page up or down over the message list, and the frame it draws.
void BM_ChatScrollPageFrame(benchmark::State& state) {
  Window win;
  const gui::Bounds list = *win.w->bounds_of("assistant-messages");
  const float page = list.size.height;
  // Away from the end, so that both directions move.
  for (int i = 0; i < 20; ++i) {
    win.w->window().dispatch_mouse(
        gui::ScrollWheelEvent{list.center(), {gui::ScrollDelta::Pixels, {0, page}}, {}});
    win.draw();
  }
  bool up = true;
  for (auto _ : state) {
    win.w->window().dispatch_mouse(gui::ScrollWheelEvent{
        list.center(), {gui::ScrollDelta::Pixels, {0, up ? page : -page}}, {}});
    up = !up;
    win.frame();
  }
}
BENCHMARK(BM_ChatScrollPageFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The stored chat's row clicked in the history: read from disk, opened, first frame drawn.
void BM_OpenChatFromHistory(benchmark::State& state) {
  Window win;
  win.panel([](AssistantPanel& p, Cx&) { p.drain_store(); });
  for (auto _ : state) {
    state.PauseTiming();
    win.panel([&](AssistantPanel& p, Cx& cx) {
      Chat& chat = *p.find_chat(win.id);
      p.saved.push_back(chat.summary());
      std::erase_if(p.chats, [&](const Chat& c) { return c.id == win.id; });
      p.active_chat.reset();
      p.view = PanelView::History;
      cx.notify();
    });
    win.draw();
    const gui::Point row = win.w->center_of("chat-" + std::to_string(win.id));
    win.w->simulate_mouse_move(row);
    state.ResumeTiming();
    win.w->window().dispatch_mouse(gui::MouseDownEvent{gui::MouseButton::Left, row, {}, 1});
    win.w->window().dispatch_mouse(gui::MouseUpEvent{gui::MouseButton::Left, row, {}, 1});
    win.frame();
  }
}
BENCHMARK(BM_OpenChatFromHistory)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The last reply runs and nothing arrives (the model thinks, a tool runs): 16 ms of it as
// the window system asks, a present of the turning sparkle, and twice a second a frame of
// the running line's clock, while the rest of the panel replays.
void BM_ChatRunningQuietFrame(benchmark::State& state) {
  Window win;
  win.start_reply();
  win.draw();
  size_t presents = 0;
  win.w->platform().on_present = [&](const gui::Scene& scene, const gui::Damage& damage) {
    QPainter p(&win.target);
    gui::qt::paint_scene(scene, p, &damage.rects);
    ++presents;
  };
  for (auto _ : state) {
    win.t->app().advance_clock(gui::milliseconds(16));
    win.t->app().run_until_parked();
    win.w->window().draw_changes();
  }
  win.w->platform().on_present = nullptr;
  state.counters["presents"] =
      benchmark::Counter(double(presents), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChatRunningQuietFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
