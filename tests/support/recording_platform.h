// A platform for tests that need no window: it keeps the clipboard in memory and
// records the URLs asked to open; dialogs answer nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/platform.h"
#include "gui/window.h"

namespace test_support {

class RecordingPlatform : public gui::Platform {
 public:
  std::optional<gui::ClipboardItem> clipboard;
  std::vector<std::string> opened_urls;
  int clipboard_writes = 0;

  void write_to_clipboard(const gui::ClipboardItem& item) override {
    clipboard = item;
    ++clipboard_writes;
  }
  std::optional<gui::ClipboardItem> read_from_clipboard() override { return clipboard; }
  void open_url(const std::string& url) override { opened_urls.push_back(url); }
  void reveal_path(const std::filesystem::path&) override {}
  gui::Reply<size_t> prompt(gui::Window*, const gui::PromptRequest&) override {
    return gui::reply<size_t>().second;
  }
  gui::Reply<std::vector<std::filesystem::path>> prompt_for_paths(
      const gui::PathPromptOptions&) override {
    return gui::reply<std::vector<std::filesystem::path>>().second;
  }
  gui::Reply<std::filesystem::path> prompt_for_new_path(const std::filesystem::path&,
                                                        const std::string&) override {
    return gui::reply<std::filesystem::path>().second;
  }
  std::vector<std::string> font_families() override { return {}; }
  std::optional<gui::Bounds> primary_display_bounds() override { return std::nullopt; }
  std::unique_ptr<gui::PlatformWindow> open_window(gui::Window&,
                                                   const gui::WindowOptions&) override {
    return nullptr;
  }
  void run(std::function<void()> on_launch) override { on_launch(); }
  void quit() override {}
  void activate() override {}
};

// Installs a RecordingPlatform in `app` and returns it.
inline RecordingPlatform& install_recording_platform(gui::App& app) {
  auto platform = std::make_unique<RecordingPlatform>();
  RecordingPlatform& ref = *platform;
  app.set_platform(std::move(platform));
  return ref;
}

}  // namespace test_support
