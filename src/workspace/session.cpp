/*
 * Reads, writes and merges the record of zoom, panels and open projects kept in session.json.
 * Parsing is all or nothing: a single value of the wrong type rejects the text, and `load` then
 * starts from an empty session. Saving with `save_merged` takes a lock, gets the file's present
 * state, merges this window's changes since `base` into it and passes the result to `write`.
 * `last_written` links one save to the next: while the file's stamp is unchanged, the session kept
 * there stands in for reading the file again. `to_session` and `restore_expanded` convert between
 * a live project and its record.
 */
#include "workspace/session.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "core/json_depth.h"
#include "editor/facts.h"
#include "editor/file_path.h"
#include "gui/app.h"
#include "platform/dirs.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "workspace/folders.h"
#include "workspace/project.h"

namespace workspace {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A valid session reaches five levels: the document, its project list, a project, its file list, a
// file. The limit leaves room and is tested before the parser runs.
constexpr size_t kMaxDepth = 16;

// Thrown by the readers below for a value of the wrong shape and caught in `Session::parse`, so
// code calling them from elsewhere has to catch it too.
struct Invalid {};

// A record may be an object, read by key, or an array, read by position. Null means absent, and
// each reader decides whether that is allowed. The array ["/p/a.cpp", 12] gives row 12 and, having
// no third value, column 0. Run `check_record` first, so that `value` is one of the two.
const json* field(const json& value, const char* key, size_t index) {
  if (value.is_object()) {
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  }
  return index < value.size() ? &value[index] : nullptr;
}

// An object, or an array of at most `keys` values (at least `min` of them).
void check_record(const json& value, size_t keys, size_t min) {
  // Keys aren't checked here: unknown ones are ignored, and a missing required one is caught when
  // `read_path` gets null.
  if (value.is_object()) return;
  if (!value.is_array() || value.size() > keys || value.size() < min) throw Invalid{};
}

fs::path read_path(const json* value) {
  if (!value || !value->is_string()) throw Invalid{};
  return fs::path(value->get<std::string>());
}

std::optional<fs::path> read_optional_path(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  return read_path(value);
}

uint64_t read_u64(const json* value) {
  if (!value) return 0;
  if (!value->is_number_unsigned()) {
    if (value->is_number_integer() && value->get<int64_t>() >= 0) return value->get<uint64_t>();
    throw Invalid{};
  }
  return value->get<uint64_t>();
}

std::optional<bool> read_flag(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) throw Invalid{};
  return value->get<bool>();
}

std::optional<int32_t> read_zoom(const json* value) {
  if (!value || value->is_null()) return std::nullopt;
  // Unsigned values are tested as such, because one above the int64_t range would turn negative in
  // the signed test below. 2147483647 is accepted and 2147483648 throws.
  if (value->is_number_unsigned()) {
    if (value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      throw Invalid{};
    return static_cast<int32_t>(value->get<uint64_t>());
  }
  if (!value->is_number_integer()) throw Invalid{};
  const int64_t v = value->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw Invalid{};
  return static_cast<int32_t>(v);
}

// The element type follows from what `read_one` returns. An absent list is empty, a null one is
// rejected, and an item that throws rejects the whole session, not just itself.
template <class F>
auto read_list(const json* value, F read_one) {
  std::vector<decltype(read_one(std::declval<const json&>()))> out;
  if (!value) return out;
  if (!value->is_array()) throw Invalid{};
  for (const json& item : *value) out.push_back(read_one(item));
  return out;
}

OpenFile read_open_file(const json& value) {
  check_record(value, 3, 1);
  OpenFile f;
  f.path = read_path(field(value, "path", 0));
  f.row = read_u64(field(value, "row", 1));
  f.col = read_u64(field(value, "col", 2));
  return f;
}

// Only the root is required. Positions are part of the format: a new field must go at the end,
// with the limit of 4 raised, or sessions in array form would be misread.
ProjectSession read_project(const json& value) {
  check_record(value, 4, 1);
  ProjectSession p;
  p.root = read_path(field(value, "root", 0));
  p.files = read_list(field(value, "files", 1), read_open_file);
  p.active_file = read_optional_path(field(value, "active_file", 2));
  p.expanded =
      read_list(field(value, "expanded", 3), [](const json& item) { return read_path(&item); });
  return p;
}

// Rejects a key that occurs twice in one object, which the parser would silently merge.
json parse_strict(std::string_view text) {
  // One set of seen keys per object still open, the innermost last. {"a":1,"a":2} throws at the
  // second "a", while {"a":{"a":1}} passes because the inner object has its own set.
  std::vector<std::unordered_set<std::string>> keys;
  json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second)
      throw Invalid{};
    // True keeps the value; the callback only watches and filters nothing out.
    return true;
  };
  return json::parse(text, check);
}

// Doesn't check that the path is valid text. A bad one shows up only when `to_json` dumps the
// document.
nlohmann::ordered_json path_json(const fs::path& path) {
  return path.native();
}

}  // namespace

std::optional<fs::path> Session::path() {
  auto dir = platform::config_dir();
  if (!dir) return std::nullopt;
  return *dir / "session.json";
}

Result<Session> Session::parse(std::string_view text) {
  if (!core::json_depth_within(text, kMaxDepth)) return err("the session nests too deep");
  try {
    const json doc = parse_strict(text);
    check_record(doc, 4, 0);
    Session s;
    s.zoom = read_zoom(field(doc, "zoom", 0));
    s.panel_open = read_flag(field(doc, "panel_open", 1));
    s.assistant_open = read_flag(field(doc, "assistant_open", 2));
    s.projects = read_list(field(doc, "projects", 3), read_project);
    return s;
  } catch (const Invalid&) {
    return err("the session does not have the expected shape");
  } catch (const json::exception& e) {
    return err(e.what());
  }
}

// No settings folder, no file, a file over the size limit and a malformed one all give the same
// empty session, so the caller can't tell them apart.
Session Session::load() {
  auto file = path();
  if (!file) return {};
  auto data = platform::read_file(*file, Session::kMaxFileBytes);
  if (!data) return {};
  auto parsed = parse(*data);
  return parsed ? std::move(parsed).value() : Session{};
}

// Writes the object form, with null for unset values, which the readers take as absent. The
// ordered type keeps keys in the order they are set here.
std::optional<std::string> Session::to_json() const {
  using ojson = nlohmann::ordered_json;
  ojson doc;
  doc["zoom"] = zoom ? ojson(*zoom) : ojson(nullptr);
  doc["panel_open"] = panel_open ? ojson(*panel_open) : ojson(nullptr);
  doc["assistant_open"] = assistant_open ? ojson(*assistant_open) : ojson(nullptr);
  ojson list = ojson::array();
  for (const ProjectSession& p : projects) {
    ojson record;
    record["root"] = path_json(p.root);
    ojson files = ojson::array();
    for (const OpenFile& f : p.files)
      files.push_back(ojson{{"path", path_json(f.path)}, {"row", f.row}, {"col", f.col}});
    record["files"] = std::move(files);
    record["active_file"] = p.active_file ? path_json(*p.active_file) : ojson(nullptr);
    ojson expanded = ojson::array();
    for (const fs::path& e : p.expanded) expanded.push_back(path_json(e));
    record["expanded"] = std::move(expanded);
    list.push_back(std::move(record));
  }
  doc["projects"] = std::move(list);
  // `dump` throws on a string that isn't valid UTF-8, so one such path leaves the whole session
  // without text and `write` stops before touching the file.
  try {
    return doc.dump(2);
  } catch (const nlohmann::ordered_json::exception&) {
    return std::nullopt;  // a path that isn't valid text
  }
}

// Replaces the file's content without merging in what other windows wrote; `save_merged` is the
// one that keeps their projects.
bool Session::save(const Session& session) {
  return path() && write(session).ok();
}

namespace {

// Whether two records of a project hold the same, paths matching by the file they name.
bool same_project(const ProjectSession& p, const ProjectSession& q) {
  // Plain equality comes first, so `same_file_path` is asked only about paths that differ in
  // spelling.
  auto same = [](const fs::path& x, const fs::path& y) {
    return x == y || editor::same_file_path(x, y);
  };
  if (!same(p.root, q.root) || p.files.size() != q.files.size() ||
      p.expanded.size() != q.expanded.size() ||
      p.active_file.has_value() != q.active_file.has_value())
    return false;
  if (p.active_file && !same(*p.active_file, *q.active_file)) return false;
  // Order counts, so moving a tab makes the record a changed one. The sizes were compared above,
  // which keeps the index valid in both lists.
  for (size_t k = 0; k < p.files.size(); ++k) {
    const OpenFile& f = p.files[k];
    const OpenFile& g = q.files[k];
    if (!same(f.path, g.path) || f.row != g.row || f.col != g.col) return false;
  }
  for (size_t k = 0; k < p.expanded.size(); ++k)
    if (!same(p.expanded[k], q.expanded[k])) return false;
  return true;
}

// What this process last wrote to the session file, and the file's stamp then: while the
// stamp holds, no other window wrote since, and the file is not read back at each save.
struct LastWritten {
  fs::path file;
  platform::FileStamp stamp;
  Session session;
};

// One record for the process, shared by `on_disk_now` and `write`. Empty means the file's content
// isn't known and must be read.
std::optional<LastWritten>& last_written() {
  static std::optional<LastWritten> last;
  return last;
}

// The session file as it is now: the one this process wrote last, when it is still there,
// else the file read into `read`. Not a copy: it is only read while the merge is made.
const Session& on_disk_now(const fs::path& file, Session& read) {
  auto& last = last_written();
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(file);
  if (last && stamp && last->file == file && last->stamp == *stamp) return last->session;
  last.reset();
  read = Session::load();
  return read;
}

}  // namespace

// `session` must not be the one inside `last_written`: that record is reset before the session is
// copied into the new one.
Result<void> Session::write(const Session& session) {
  auto file = path();
  if (!file) return err("There is no settings folder.");
  auto text = session.to_json();
  if (!text) return err("Can't write “session.json”: a path in it is not valid text.");
  if (!platform::ensure_private_dir(file->parent_path()))
    return err("Can't write “session.json”: its folder can't be made.");
  // A file this process wrote and nobody replaced since is known to be usable.
  auto& last = last_written();
  const std::optional<platform::FileStamp> before = platform::file_stamp(*file);
  // The file was replaced, or this process has not written it yet, so it may hold something that
  // doesn't parse. It is checked before the write below replaces it.
  if (!last || !before || last->file != *file || last->stamp != *before)
    platform::set_aside_if_unusable(*file, Session::kMaxFileBytes, [](std::string_view text) {
      return Session::parse(text).ok();
    });
  // Forgotten before writing, so that after a failure no old record can pass for the file's
  // content. It is set again only when the write succeeded and a new stamp could be read.
  last.reset();
  Result<void> written = platform::write_file_atomic(*file, *text);
  if (!written) return written;
  if (const auto stamp = platform::file_stamp(*file)) last = LastWritten{*file, *stamp, session};
  return written;
}

// A three-way merge, where `base` is what this window started from. Say `base` has A and B, `mine`
// has a changed A and a new C, and the disk has A, B and D. A is taken from `mine`, B is dropped
// as closed here, D is kept as another window's, and C is added last, giving A, D, C. Zoom and
// panels always come from `mine`.
Session Session::merged(const Session& on_disk, const Session& mine, const Session& base) {
  Session out;
  out.zoom = mine.zoom;
  out.panel_open = mine.panel_open;
  out.assistant_open = mine.assistant_open;
  // This window's record of a project, when it is the one to write.
  auto changed_here = [&](const ProjectSession& record) {
    const ProjectSession* before = base.project(record.root);
    return !before || !same_project(*before, record);
  };
  std::vector<bool> placed(mine.projects.size(), false);
  for (const ProjectSession& theirs : on_disk.projects) {
    // A root listed twice on disk is kept once, the first record deciding.
    if (out.project(theirs.root)) continue;
    const ProjectSession* own = mine.project(theirs.root);
    if (!own) {
      // Shown here once and closed since: the window that closed it drops it.
      if (!base.project(theirs.root)) out.projects.push_back(theirs);
      continue;
    }
    // `own` points into `mine.projects`, so the subtraction gives its index: 2 for the third
    // record.
    placed[static_cast<size_t>(own - mine.projects.data())] = true;
    out.projects.push_back(changed_here(*own) ? *own : theirs);
  }
  // What is open here but not on disk goes to the end, including a project another window has
  // dropped from the file.
  for (size_t i = 0; i < mine.projects.size(); ++i) {
    if (!placed[i] && !out.project(mine.projects[i].root)) out.projects.push_back(mine.projects[i]);
  }
  return out;
}

Result<void> Session::save_merged(const Session& mine, const Session& base) {
  auto file = path();
  if (!file) return err("There is no settings folder.");
  // The folder has to exist before the lock, which is placed beside the file.
  if (!platform::ensure_private_dir(file->parent_path()))
    return err("Can't write “session.json”: its folder can't be made.");
  // The windows of the account take turns: each reads what the others wrote last.
  platform::FileLock lock = platform::FileLock::beside(*file);
  Session read;
  // `merged` returns a session of its own, so nothing refers to `last_written` any more when
  // `write` resets it. The lock is held until `write` has returned; letting go earlier would let
  // another window's save slip in and be lost.
  Session merge = merged(on_disk_now(*file, read), mine, base);
  return write(merge);
}

// The first record whose root names the same file, or null. The pointer goes into `projects` and
// is invalid once that list changes.
const ProjectSession* Session::project(const fs::path& root) const {
  for (const ProjectSession& p : projects)
    if (editor::same_file_path(p.root, root)) return &p;
  return nullptr;
}

bool Session::same_as(const Session& other) const {
  return zoom == other.zoom && panel_open == other.panel_open &&
         assistant_open == other.assistant_open &&
         ProjectSession::list_eq(projects, other.projects);
}

// Compares position by position, so the same projects in another order are a different list.
bool ProjectSession::list_eq(const std::vector<ProjectSession>& a,
                             const std::vector<ProjectSession>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_project(a[i], b[i])) return false;
  return true;
}

ProjectSession to_session(const Project& project, const gui::App& app) {
  ProjectSession record;
  record.expanded.assign(project.expanded.begin(), project.expanded.end());
  record.root = project.root;
  record.files.reserve(project.tabs.size());
  for (const Tab& tab : project.tabs) {
    const editor::Editor& e = tab.read(app);
    const std::optional<fs::path>& path = editor::path_of(e);
    // A tab never saved to a file has nothing to reopen, so it is left out, and `files` can be
    // shorter than the tab list.
    if (!path) continue;
    const text::BufferPos cursor = editor::cursor_of(e);
    record.files.push_back(OpenFile{*path, cursor.line, cursor.column});
  }
  // Stays empty when no tab is active or the active one has no path.
  if (auto active = project.active()) record.active_file = editor::path_of(active->read(app));
  return record;
}

// Adds to `expanded` without clearing it. Folders that are gone or can't be examined are skipped:
// with `ec`, `is_directory` returns false instead of throwing.
void restore_expanded(FolderSet& expanded, std::vector<fs::path> folders) {
  for (fs::path& folder : folders) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) expanded.insert(folder_key(folder));
  }
}

}  // namespace workspace
