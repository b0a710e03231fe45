// Format on save against the formatter's own run: a 5,000-line C++ file through
// clang-format alone (the program run on the text, nothing else), and the same file
// formatted and written by the editor's save request (the job, the result applied as
// one undo step with the cursor carried, the write). The difference, less the write
// that any save makes (BM_SaveAlone), is what formatting adds. The first two also run
// with a stand-in formatter that returns its input (argument 1). Loading 20 installed
// icon themes is the start-up scan of the extensions folder with 60 icons and three
// small tables each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/editor.h"
#include "extensions/installed.h"
#include "format/runner.h"
#include "platform/process.h"
#include "platform/tool_lookup.h"

namespace {

namespace fs = std::filesystem;

std::string cpp_file(int lines) {
  std::string text;
  for (int i = 0; i < lines / 5; ++i) {
    text += "int  f" + std::to_string(i) + "(int a,int b){\n";
    text += "  if(a>b){return a-b;}\n";
    text += "    int c=a*b+" + std::to_string(i) + ";\n";
    text += "  return  c ;\n";
    text += "}\n";
  }
  return text;
}

fs::path scratch(const std::string& name) {
  fs::path dir =
      fs::temp_directory_path() / ("orvane-bench-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Argument 0 runs the real clang-format; 1 a stand-in of that name that hands its input
// back, so that the editor's own share stands out from the formatter's time, which is
// mostly noise on a busy machine. With the stand-in the text never changes: the save
// path compares, finds it formatted and writes.
class Formatter {
 public:
  Formatter(benchmark::State& state, const fs::path& dir)
      : saved_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    if (state.range(0) == 0) {
      program_ = platform::find_executable("clang-format");
      return;
    }
    const fs::path script = dir / "bin" / "clang-format";
    fs::create_directories(script.parent_path());
    std::ofstream(script) << "#!/bin/sh\nexec cat\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (script.parent_path().string() + ":" + saved_path_).c_str(), 1);
    program_ = script;
  }
  ~Formatter() { setenv("PATH", saved_path_.c_str(), 1); }
  const std::optional<fs::path>& program() const { return program_; }

 private:
  std::string saved_path_;
  std::optional<fs::path> program_;
};

void BM_ClangFormatAlone(benchmark::State& state) {
  const fs::path dir = scratch("alone");
  Formatter formatter(state, dir);
  if (!formatter.program()) {
    state.SkipWithError("clang-format is not installed");
    return;
  }
  const std::string text = cpp_file(5000);
  format::FormatterCommand command{
      *formatter.program(), {"--assume-filename=/tmp/a.cpp"}, "/tmp", "clang-format", "C++",
      std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(format::run_formatter(command, text));
  fs::remove_all(dir);
}
BENCHMARK(BM_ClangFormatAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatOnSave(benchmark::State& state) {
  const fs::path dir = scratch("format");
  Formatter formatter(state, dir);
  if (!formatter.program()) {
    state.SkipWithError("clang-format is not installed");
    return;
  }
  const fs::path file = dir / "a.cpp";
  const std::string text = cpp_file(5000);
  gui::App app;
  app.use_manual_clock();
  auto editor = app.create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
    return editor::Editor::create(file, text, dir, cx);
  });
  for (auto _ : state) {
    state.PauseTiming();
    editor.update(app, [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      replace_all_text(e, text, cx);
      e.cursor = e.anchor = {2500, 4};
    });
    // Work the edit started in the background is not the save's.
    app.run_until_parked();
    state.ResumeTiming();
    editor.update(app, [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      (void)format_document(e, true, cx);
    });
    // Until the file is written: what the new text starts afterwards doesn't delay it.
    while (editor.read(app).format_request) {
      app.foreground().run_ready();
      if (editor.read(app).format_request)
        app.foreground().wait_for_work(std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(50));
    }
    state.PauseTiming();
    app.run_until_parked();
    state.ResumeTiming();
  }
  if (is_modified(editor.read(app))) state.SkipWithError("the file was not saved");
  fs::remove_all(dir);
}
BENCHMARK(BM_FormatOnSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The write that every save makes, formatting or not (a temporary file, fsync, rename).
void BM_SaveAlone(benchmark::State& state) {
  const fs::path dir = scratch("save");
  const std::string text = cpp_file(5000);
  gui::App app;
  app.use_manual_clock();
  auto editor = app.create<editor::Editor>([&](gui::Context<editor::Editor>& cx) {
    return editor::Editor::create(dir / "a.cpp", text, dir, cx);
  });
  for (auto _ : state) {
    editor.update(app, [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
      benchmark::DoNotOptimize(save(e, cx));
    });
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTwentyIconThemes(benchmark::State& state) {
  const fs::path data = scratch("themes");
  for (int t = 0; t < 20; ++t) {
    const fs::path ext = data / "orvane-ide" / "extensions" / ("theme-" + std::to_string(t));
    fs::create_directories(ext / "icons");
    std::ofstream manifest(ext / "extension.toml");
    manifest << "id = \"theme-" << t << "\"\nname = \"Theme " << t << "\"\n[icons]\n"
             << "[icons.file_extensions]\n";
    for (int i = 0; i < 40; ++i) manifest << "ext" << i << " = \"icon" << i << "\"\n";
    manifest << "[icons.file_names]\n";
    for (int i = 0; i < 10; ++i) manifest << "\"name" << i << ".txt\" = \"icon" << i << "\"\n";
    manifest << "[icons.folder_names]\n";
    for (int i = 0; i < 10; ++i) manifest << "dir" << i << " = \"folder" << i << "\"\n";
    for (int i = 0; i < 60; ++i)
      std::ofstream(ext / "icons" / ("icon" + std::to_string(i) + ".svg")) << "<svg/>";
  }
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  for (auto _ : state) extensions::reload();
  if (extensions::installed().size() != 20) state.SkipWithError("not every theme loaded");
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  extensions::reload();
  fs::remove_all(data);
}
BENCHMARK(BM_LoadTwentyIconThemes)->Unit(benchmark::kMillisecond);

}  // namespace
