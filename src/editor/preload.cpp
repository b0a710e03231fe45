#include "editor/preload.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "editor/editor.h"
#include "platform/text_file.h"
#include "platform/thread_name.h"
#include "syntax/language.h"

namespace editor {
namespace {

// Rows tokenized past the first shown one: more than a window's height at any zoom.
constexpr std::size_t kRowsShown = 200;

// What the preload thread hands over: the paths asked for once listed, the files made
// ready so far, and whether it is done.
struct Shelf {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool listed = true;
  bool done = true;
  bool forgotten = false;
  std::vector<std::filesystem::path> asked;
  std::vector<Preloaded> ready;
};

// Never destroyed: the thread is detached and may still be at work when the program ends.
Shelf& shelf() {
  static Shelf* s = new Shelf;
  return *s;
}

bool asked_for(const Shelf& s, const std::filesystem::path& path) {
  for (const auto& p : s.asked)
    if (same_file_path(p, path)) return true;
  return false;
}

void make_ready(const std::function<std::vector<PreloadRequest>()>& list) {
  Shelf& s = shelf();
  std::vector<PreloadRequest> files = list();
  {
    std::lock_guard lock(s.mutex);
    if (!s.forgotten)
      for (const auto& f : files) s.asked.push_back(f.path);
    s.listed = true;
  }
  s.changed.notify_all();
  for (const PreloadRequest& f : files) {
    {
      std::lock_guard lock(s.mutex);
      if (s.forgotten) break;
    }
    auto ready = preload_file(f);
    std::lock_guard lock(s.mutex);
    if (s.forgotten) break;
    if (ready) s.ready.push_back(std::move(*ready));
  }
}

void run(std::function<std::vector<PreloadRequest>()> list) {
  platform::set_current_thread_name("preload");
  try {
    make_ready(list);
  } catch (const std::bad_alloc&) {
    // Short of memory: what is not ready yet, its editor reads itself, and says why if it
    // can't; the program goes on.
  }
  Shelf& s = shelf();
  {
    std::lock_guard lock(s.mutex);
    s.listed = s.done = true;
  }
  s.changed.notify_all();
}

}  // namespace

std::optional<Preloaded> preload_file(const PreloadRequest& request) {
  auto text = platform::read_text_file(request.path);
  if (!text) return std::nullopt;
  Preloaded out;
  out.path = request.path;
  out.disk_stamp = platform::file_stamp(request.path);
  out.buffer = text::Buffer::from_text(*text);
  out.indent_unit = detect_indent_unit(out.buffer);
  out.widest_columns = widest_line_columns(out.buffer);
  out.line_states.ensure(out.buffer, syntax::language_for_path(request.path),
                         request.row + kRowsShown);
  return out;
}

void preload(std::function<std::vector<PreloadRequest>()> list) {
  Shelf& s = shelf();
  {
    std::lock_guard lock(s.mutex);
    if (s.started) return;
    s.started = true;
    s.forgotten = false;
    s.listed = false;
    s.done = false;
  }
  try {
    std::thread(run, std::move(list)).detach();
  } catch (const std::system_error&) {
    // No thread: the editors read their files themselves.
    std::lock_guard lock(s.mutex);
    s.listed = s.done = true;
  }
}

std::optional<Preloaded> take_preloaded(const std::filesystem::path& path) {
  Shelf& s = shelf();
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.listed; });
  if (!asked_for(s, path)) return std::nullopt;
  s.changed.wait(lock, [&] { return s.done; });
  for (auto it = s.ready.begin(); it != s.ready.end(); ++it) {
    if (!same_file_path(it->path, path)) continue;
    Preloaded out = std::move(*it);
    s.ready.erase(it);
    return out;
  }
  return std::nullopt;
}

void forget_preloaded() {
  Shelf& s = shelf();
  {
    std::lock_guard lock(s.mutex);
    s.forgotten = true;
    s.asked.clear();
    s.ready.clear();
    s.listed = true;
  }
  s.changed.notify_all();
}

}  // namespace editor
