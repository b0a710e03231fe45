/*
 * Measures how soon a program shows its first frame by standing between the application and its
 * real platform. The platform wrapper forwards each call and wraps the windows it opens; a wrapped
 * window reports to one shared state after it hands a frame over. The first report that finds a
 * window shown takes the timing line there and then, and posts a task that prints it and quits the
 * application. The state is held jointly by the platform wrapper, its windows and that task, so it
 * outlives whichever goes first. The environment check only answers a question: wrapping the
 * platform is up to the caller.
 */
#include "startup/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/decimal.h"
#include "gui/app.h"
#include "gui/executor.h"
#include "gui/window.h"
#include "platform/process_clock.h"
#include "platform/window_system.h"

namespace startup {
namespace {

// What the platform and its windows share: the hooks and whether the first frame was seen.
struct ProbeState : std::enable_shared_from_this<ProbeState> {
  ProbeState(gui::App& app, ProbeHooks hooks) : app(app), hooks(std::move(hooks)) {}

  // Held by reference and used again in the posted task, so the application has to outlive the
  // state.
  gui::App& app;
  ProbeHooks hooks;
  // Goes from false to true once and is never reset. It is a plain bool without a lock, so frames
  // have to be reported from one thread.
  bool seen = false;

  void frame_presented() {
    // A frame that comes while no window is shown leaves `seen` false, so a later one gets its
    // chance. Once `seen` is set, the hook is no longer asked.
    if (seen || !hooks.window_shown()) return;
    seen = true;
    // Measured here rather than in the task below, so that the time the task waits in the queue
    // does not count.
    std::string line = hooks.measure();
    // Quitting tears the views down: not while the window is still drawing them.
    app.foreground().post([state = shared_from_this(), line = std::move(line)] {
      // Printed before the quit is asked for, so the line does not depend on how the shutdown
      // goes.
      state->hooks.print(line);
      state->app.quit();
    });
  }
};

// A window of the wrapped platform that tells the probe of each frame it presents.
class ProbedWindow final : public gui::PlatformWindow {
 public:
  // `inner` must not be null: the methods below use it unchecked, and `open_window` turns a null
  // away before it gets here.
  ProbedWindow(std::unique_ptr<gui::PlatformWindow> inner, std::shared_ptr<ProbeState> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  gui::Size content_size() const override { return inner_->content_size(); }
  float scale_factor() const override { return inner_->scale_factor(); }
  void set_title(const std::string& title) override { inner_->set_title(title); }
  void set_background_appearance(gui::WindowBackgroundAppearance a) override {
    inner_->set_background_appearance(a);
  }
  void request_frame() override { inner_->request_frame(); }
  void set_cursor(gui::CursorStyle style) override { inner_->set_cursor(style); }
  void minimize() override { inner_->minimize(); }
  void zoom() override { inner_->zoom(); }
  bool is_maximized() const override { return inner_->is_maximized(); }
  void toggle_fullscreen() override { inner_->toggle_fullscreen(); }
  bool is_fullscreen() const override { return inner_->is_fullscreen(); }
  void start_move() override { inner_->start_move(); }
  void start_resize(gui::ResizeEdge edge) override { inner_->start_resize(edge); }
  void close() override { inner_->close(); }
  void activate() override { inner_->activate(); }
  void input_state_changed() override { inner_->input_state_changed(); }
  void present(const gui::Scene& scene, const gui::Damage& damage) override {
    // The real window takes the frame first, so the measured time includes handing it over.
    inner_->present(scene, damage);
    state_->frame_presented();
  }
  // A second occasion for the same check: if `window_shown` was still false during `present`, the
  // probe can complete here without another frame being drawn.
  void frame_shown() override { state_->frame_presented(); }
  bool on_screen() const override { return inner_->on_screen(); }

 private:
  std::unique_ptr<gui::PlatformWindow> inner_;
  std::shared_ptr<ProbeState> state_;
};

// The wrapped platform: everything goes to it; its windows come back probed.
class ProbedPlatform final : public gui::Platform {
 public:
  ProbedPlatform(std::unique_ptr<gui::Platform> inner, std::shared_ptr<ProbeState> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  void write_to_clipboard(const gui::ClipboardItem& item) override {
    inner_->write_to_clipboard(item);
  }
  std::optional<gui::ClipboardItem> read_from_clipboard() override {
    return inner_->read_from_clipboard();
  }
  void open_url(const std::string& url) override { inner_->open_url(url); }
  void reveal_path(const std::filesystem::path& path) override { inner_->reveal_path(path); }
  gui::Reply<size_t> prompt(gui::Window* parent, const gui::PromptRequest& request) override {
    return inner_->prompt(parent, request);
  }
  gui::Reply<std::vector<std::filesystem::path>> prompt_for_paths(
      const gui::PathPromptOptions& options) override {
    return inner_->prompt_for_paths(options);
  }
  gui::Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path& directory,
                                                        const std::string& name) override {
    return inner_->prompt_for_new_path(directory, name);
  }
  std::vector<std::string> font_families() override { return inner_->font_families(); }
  std::optional<gui::Bounds> primary_display_bounds() override {
    return inner_->primary_display_bounds();
  }
  std::unique_ptr<gui::PlatformWindow> open_window(gui::Window& window,
                                                   const gui::WindowOptions& options) override {
    auto inner = inner_->open_window(window, options);
    // A failed open is passed on as null, so the caller sees the same result as without the probe.
    if (!inner) return nullptr;
    // The windows share one state, so only the first frame among all of them is reported.
    return std::make_unique<ProbedWindow>(std::move(inner), state_);
  }
  void run(std::function<void()> on_launch) override { inner_->run(std::move(on_launch)); }
  void quit() override { inner_->quit(); }
  void activate() override { inner_->activate(); }

 private:
  std::unique_ptr<gui::Platform> inner_;
  std::shared_ptr<ProbeState> state_;
};

}  // namespace

bool startup_probe_requested() {
  // `getenv` returns null for an unset variable, which must be ruled out before a string_view is
  // built from it. Only the exact text "1" counts: "true", "01" and an empty value do not.
  const char* value = std::getenv("ORVANE_STARTUP_PROBE");
  return value && std::string_view(value) == "1";
}

std::string probe_report(std::optional<std::chrono::microseconds> since_start,
                         std::chrono::system_clock::time_point at,
                         std::optional<platform::ThreadCost> main_thread) {
  // Microseconds to milliseconds with one decimal: 123400 becomes "123.4".
  const auto ms = [](long long us) { return core::fixed_decimals(double(us) / 1000.0, 1); };
  const long long wall_us =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  // The part below a second loses its leading zeros as a number, so they are put back below:
  // 1700000000000042 µs splits into 1700000000 and "42", which four zeros pad to
  // "1700000000.000042".
  std::string micros = std::to_string(wall_us % 1'000'000);
  // Ends with the closing parenthesis that both forms of the report open.
  const std::string wall = "wall clock " + std::to_string(wall_us / 1'000'000) + "." +
                           std::string(micros.size() < 6 ? 6 - micros.size() : 0, '0') + micros +
                           ")";
  std::string report = since_start ? "startup-probe: first frame " + ms(since_start->count()) +
                                         " ms after process start (" + wall
                                   : "startup-probe: first frame, process start unknown (" + wall;
  if (main_thread)
    report += "; main thread " + ms(main_thread->cpu.count()) + " ms CPU, " +
              std::to_string(main_thread->page_faults) + " page faults";
  return report;
}

ProbeHooks default_probe_hooks() {
  return ProbeHooks{
      .window_shown = platform::any_window_exposed,
      .measure =
          [] {
            // The cost read is that of the calling thread, which the report calls the main thread,
            // so this hook has to run there. The order in which the three arguments are read is
            // unspecified.
            return probe_report(platform::time_since_process_start(),
                                std::chrono::system_clock::now(), platform::current_thread_cost());
          },
      .print =
          [](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            // Output to a pipe or file is buffered in blocks; the flush gets the line to a waiting
            // launcher before the quit starts.
            std::fflush(stdout);
          },
  };
}

std::unique_ptr<gui::Platform> with_startup_probe(std::unique_ptr<gui::Platform> platform,
                                                  gui::App& app, ProbeHooks hooks) {
  // Must be owned by a shared_ptr: `frame_presented` calls `shared_from_this`, which throws on an
  // object that is not.
  auto state = std::make_shared<ProbeState>(app, std::move(hooks));
  return std::make_unique<ProbedPlatform>(std::move(platform), std::move(state));
}

}  // namespace startup
