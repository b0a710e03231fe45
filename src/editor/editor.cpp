#include "editor/editor.h"

#include <algorithm>

#include "editor/ghost.h"
#include "editor/inline_edit.h"
#include "editor/language.h"
#include "editor/motion.h"
#include "editor/preload.h"
#include "editor/view.h"

namespace editor {

namespace {

// Indentation is guessed from at most this many leading lines.
constexpr std::size_t kIndentSampleLines = 2000;
// A notice stays as long as the status bar shows it.
constexpr gui::Duration kNoticeLife = gui::milliseconds(3200);
// The thumb and the minimap's box fade their emphasis this long.
constexpr gui::Duration kEmphasisTime = gui::milliseconds(120);

// A path's components, without the empty ones a trailing or doubled separator leaves and
// without "." past the first, which name nothing more.
std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : p)
    if (!part.empty() && (out.empty() || part != ".")) out.push_back(part);
  return out;
}

// `p` moved from under `old_base` to under `new_base`; none when `p` is not under it.
std::optional<std::filesystem::path> moved_path(const std::filesystem::path& p,
                                                const std::filesystem::path& old_base,
                                                const std::filesystem::path& new_base) {
  auto parts = components(p);
  auto base = components(old_base);
  if (base.size() > parts.size() || !std::equal(base.begin(), base.end(), parts.begin()))
    return std::nullopt;
  std::filesystem::path out = new_base;
  for (std::size_t i = base.size(); i < parts.size(); ++i) out /= parts[i];
  return out;
}

}  // namespace

// One tab when strictly more sampled lines start with a tab than with two spaces.
std::string detect_indent_unit(const Buffer& buffer) {
  std::size_t tabs = 0;
  std::size_t spaces = 0;
  std::size_t sample = std::min(buffer.line_count(), kIndentSampleLines);
  for (std::size_t i = 0; i < sample; ++i) {
    std::string_view line = *buffer.line(i);
    if (line.starts_with('\t')) ++tabs;
    if (line.starts_with("  ")) ++spaces;
  }
  return tabs > spaces ? "\t" : "    ";
}

Editor Editor::create(std::optional<std::filesystem::path> path, std::string_view text,
                      std::filesystem::path root, gui::Context<Editor>& cx) {
  Buffer buffer = Buffer::from_text(text);
  std::string indent_unit = detect_indent_unit(buffer);
  std::optional<platform::FileStamp> stamp;
  if (path) stamp = platform::file_stamp(*path);
  return Editor(std::move(path), std::move(buffer), std::move(indent_unit), stamp, std::move(root),
                cx);
}

Editor Editor::create(Preloaded file, std::filesystem::path root, gui::Context<Editor>& cx) {
  return Editor(std::move(file), std::move(root), cx);
}

Editor::Editor(std::optional<std::filesystem::path> path, Buffer buffer, std::string indent_unit,
               std::optional<platform::FileStamp> disk_stamp, std::filesystem::path root,
               gui::Context<Editor>& cx) {
  this->buffer = std::move(buffer);
  this->indent_unit = std::move(indent_unit);
  focus_handle = gui::FocusHandle::create();
  language = path ? &syntax::language_for_path(*path) : &syntax::all_languages().front();
  this->path = std::move(path);
  this->disk_stamp = disk_stamp;
  this->root = std::move(root);
  synced_line_count = this->buffer.line_count();
  scrollbar_emphasis = gui::Tween{cx.now(), kEmphasisTime, 0, 0};
  minimap_emphasis = gui::Tween{cx.now(), kEmphasisTime, 0, 0};
  restart_blink(*this, cx);
  // A closed editor closes its document, so the server's count of opens stays true.
  cx.on_release([](Editor& released, gui::App& app) {
      unlink_language_server(released, app);
    }).detach();
}

Editor::Editor(Preloaded file, std::filesystem::path root, gui::Context<Editor>& cx)
    : Editor(std::move(file.path), std::move(file.buffer), std::move(file.indent_unit),
             file.disk_stamp, std::move(root), cx) {
  line_states = std::move(file.line_states);
  longest_line_columns = file.widest_columns;
  longest_line_valid = true;
}

Editor::~Editor() = default;

void retarget(Editor& e, const std::filesystem::path& old_path,
              const std::filesystem::path& new_path, gui::Context<Editor>& cx) {
  if (auto moved = moved_path(e.root, old_path, new_path)) e.root = *moved;
  if (!e.path) return;
  auto moved = moved_path(*e.path, old_path, new_path);
  if (!moved) return;
  e.path = *moved;
  e.language = &syntax::language_for_path(*e.path);
  e.line_states.clear();
  cx.emit(EditorEvent{EditorEvent::PathChanged{}});
  cx.notify();
}

void show_notice(Editor& e, std::string text, bool is_error, gui::Context<Editor>& cx) {
  e.notice = Notice{std::move(text), is_error, cx.now()};
  e.notice_task = cx.spawn([](gui::WeakEntity<Editor> weak, gui::App& app) -> gui::Task<> {
    co_await app.timer(kNoticeLife);
    weak.update(app, [](Editor& e, gui::Context<Editor>& cx) {
      e.notice.reset();
      cx.notify();
    });
  });
  cx.notify();
}

}  // namespace editor
