#include "workspace/status_bar.h"

#include <array>
#include <optional>

#include "actions/git_commands.h"
#include "actions/orvane_commands.h"
#include "editor/facts.h"
#include "editor/language.h"
#include "editor/notice.h"
#include "syntax/language.h"
#include "ui/icon.h"
#include "ui/motion.h"
#include "ui/shortcut_label.h"
#include "ui/theme.h"
#include "workspace/bottom_panel/panel_state.h"
#include "workspace/browser_page/state.h"
#include "workspace/editor_area.h"
#include "workspace/extensions_page/state.h"
#include "workspace/git_panel/panel_state.h"
#include "workspace/give_way.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"
#include "workspace/problems/index.h"
#include "workspace/problems/list.h"
#include "workspace/servers/state.h"

namespace workspace::style {

gui::Div editor_area_hover(gui::Div element) {
  return std::move(element).hover([](gui::StyleRefinement& s) {
    s.bg(gui::rgb(ui::theme::hover)).text_color(gui::rgb(ui::theme::icon));
  });
}

}  // namespace workspace::style

namespace workspace {

namespace fs = std::filesystem;
using gui::rems;
using ui::icon::IconName;

namespace {

// A notice stays 3 s plus the 0.2 s of its fade-out.
constexpr gui::Duration kNoticeLife = gui::milliseconds(ui::motion::kNoticeDurationMs);

// A bar that runs short takes the room from its parts in turns (see `Fit`), each text
// ending in "…" and then left out; what the user reads to work (the cursor position,
// the language, the counts and the panels' names) gives way last. Icons and counts
// keep their size. The flex shrink below only catches what the measuring missed.
constexpr float kHintShrink = 50;
// The size of a shortcut hint's text, as `shortcut_hint` sets it.
constexpr float kHintRem = 0.71875f;
constexpr float kEditorGroupShrink = 20;
constexpr float kIndentShrink = 8;
constexpr float kServerShrink = 4;
constexpr float kCursorShrink = 2;
constexpr float kBranchShrink = 0.2f;

// The parts that give way, in their turn: the shortcut hints first.
enum Part : size_t {
  kProblemsHint,
  kTerminalHint,
  kNoticeText,
  kServerText,
  kBranchLabel,
  kIndent,
  kTerminalLabel,
  kProblemsLabel,
  kBranchItem,
  kLanguage,
  kCursor,
  kPartCount
};

// The width each part keeps (the gap before it included), 0 when it is left out.
struct Fit {
  std::array<float, kPartCount> kept{};
  std::array<float, kPartCount> natural{};
  std::array<float, kPartCount> gap{};
  bool shown(Part p) const { return kept[p] > 0; }
  bool whole(Part p) const { return kept[p] >= natural[p] - 0.5f; }
  // The room its text has, once the gap before it is taken.
  float text_room(Part p) const { return std::max(0.f, kept[p] - gap[p]); }
};

// `text` in the room `fit` leaves it: whole, or cut with "…".
gui::AnyElement fitted(std::string text, const Fit& fit, Part part, float shrink = 1) {
  gui::Div d = gui::div().min_w(gui::px(0)).flex_shrink(shrink);
  if (!fit.whole(part)) d = std::move(d).max_w(gui::px(fit.text_room(part))).overflow_hidden();
  return std::move(d).truncate().child(std::move(text));
}

// The look the branch, terminal, problems and language-server items share.
gui::Div item_base() {
  return gui::div()
      .min_w(gui::px(0))
      .h(rems(1.25))
      .px(rems(0.375))
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.375))
      .rounded(rems(0.3125));
}

// The terminal and problems buttons: grey, hoverable, lit while their panel is open.
gui::Div panel_button(const char* id, bool open) {
  gui::Div d = item_base().id(id).cursor_pointer();
  if (open)
    return std::move(d).bg(gui::rgb(ui::theme::selected)).text_color(gui::rgb(ui::theme::text));
  return style::editor_area_hover(std::move(d).text_color(gui::rgb(ui::theme::muted)));
}

// A project without a branch label: no repository, a git that failed on one, or a git
// still reading it (which a slow git shows for as long as it takes).
std::string git_label(std::optional<GitRead> read) {
  if (!read) return "Reading git\u2026";
  switch (*read) {
    case GitRead::Failed:
      return "Git failed";
    case GitRead::OutOfMemory:
      return "Git: out of memory";
    case GitRead::Repository:
    case GitRead::NotRepository:
      break;
  }
  return "No repository";
}

std::string branch_label(const Orvane& ws) {
  const Project* p = active(ws);
  return !p ? "No folder open" : p->branch ? *p->branch : git_label(p->git_read);
}

std::optional<gui::AnyElement> branch_item(const Orvane& ws, const Fit& fit) {
  if (!fit.shown(kBranchItem)) return std::nullopt;
  const Project* p = active(ws);
  const std::optional<std::string> branch = p ? p->branch : std::nullopt;
  // The branch keeps its name longest: the buttons beside it give way first.
  gui::Div d = item_base().id("status-branch").ml(rems(-0.375)).flex_shrink(kBranchShrink);
  if (branch) {
    // The branch picker is the command palette's branch mode.
    d = style::editor_area_hover(std::move(d).cursor_pointer())
            .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App&) {
              w.dispatch_action(git::SwitchBranch{});
            });
  }
  d.child(ui::icon::icon(IconName::git_branch, 0.75f, ui::uikit::opaque(ui::theme::placeholder)));
  if (fit.shown(kBranchLabel)) d.child(fitted(branch_label(ws), fit, kBranchLabel));
  // The counts against the upstream, once the git refresh has read them.
  if (const auto& status = git_panel::state(ws).repo.status; branch && status) {
    if (status->ahead > 0) d.child("↑" + std::to_string(status->ahead));
    if (status->behind > 0) d.child("↓" + std::to_string(status->behind));
  }
  return gui::AnyElement(std::move(d));
}

gui::AnyElement terminal_button(const Orvane& ws, const Fit& fit) {
  gui::Div d =
      panel_button("terminal", ws.terminal_open)
          .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App&) {
            w.dispatch_action(orvane::ToggleTerminal{});
          })
          .child(ui::icon::icon(IconName::terminal, 0.8125f, ui::uikit::opaque(ui::theme::muted)));
  if (fit.shown(kTerminalLabel)) d.child(fitted("Terminal", fit, kTerminalLabel));
  if (fit.shown(kTerminalHint)) d.child(shortcut_hint("⌘J").flex_shrink(kHintShrink));
  return std::move(d);
}

gui::AnyElement problems_button(const Orvane& ws, const ProblemCounts& n, const Fit& fit) {
  gui::Div d = panel_button("problems-button", bottom_panel::state(ws).problems_open)
                   .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App&) {
                     w.dispatch_action(orvane::ToggleProblems{});
                   });
  if (n.errors + n.warnings == 0)
    d.child(ui::icon::icon(IconName::alert_triangle, 0.75f, ui::uikit::opaque(ui::theme::muted)));
  if (n.errors > 0)
    d.child(problems::count_chip(IconName::alert_circle, ui::theme::diagnostic_error, n.errors)
                .flex_none());
  if (n.warnings > 0)
    d.child(
        problems::count_chip(IconName::alert_triangle, ui::theme::diagnostic_warning, n.warnings)
            .flex_none());
  if (fit.shown(kProblemsLabel)) d.child(fitted("Problems", fit, kProblemsLabel));
  if (fit.shown(kProblemsHint)) d.child(shortcut_hint("⌘⇧M").flex_shrink(kHintShrink));
  return std::move(d);
}

// What the bar shows of the active editor, compared as a whole: a notify of the editor
// that changes none of it (a scroll, its diagnostics, a completion) lets the bar replay.
struct EditorStatus {
  std::string cursor;
  std::string indentation;
  std::string language;
  std::optional<editor::Notice> notice;
  std::optional<gui::Entity<lsp::LanguageServer>> server;
  friend bool operator==(const EditorStatus&, const EditorStatus&) = default;
};

EditorStatus editor_status(const editor::Editor& e) {
  return {editor::cursor_status(e), indentation_label(editor::indent_unit_of(e)),
          std::string(editor::language_of(e) ? editor::language_of(e)->name : "Plain Text"),
          editor::notice_of(e),
          editor::lsp_document_of(e) ? std::optional(editor::lsp_document_of(e)->server)
                                     : std::nullopt};
}

// The editor's notice while it is younger than its animation.
bool notice_live(const EditorStatus& e, gui::Instant now) {
  return e.notice && now - e.notice->shown_at < kNoticeLife;
}

std::optional<gui::AnyElement> notice_item(const EditorStatus& e, gui::Instant now,
                                           const Fit& fit) {
  if (!notice_live(e, now)) return std::nullopt;
  const editor::Notice& n = *e.notice;
  const uint32_t text = n.is_error ? ui::theme::error_text : ui::theme::text_dim;
  gui::Div d = gui::div()
                   .id("editor-notice")
                   .relative()
                   .max_w(rems(26.25))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(rems(0.375))
                   .text_color(gui::rgb(text))
                   .child(n.is_error ? ui::icon::icon(IconName::alert_circle, 0.75f,
                                                      ui::uikit::opaque(ui::theme::error))
                                     : ui::icon::icon(IconName::check, 0.75f,
                                                      ui::uikit::opaque(ui::theme::text_dim)))
                   .child(gui::div()
                              .min_w(gui::px(0))
                              .max_w(gui::px(fit.text_room(kNoticeText)))
                              .overflow_hidden()
                              .truncate()
                              .child(n.text));
  const auto stamp = n.shown_at.time_since_epoch().count();
  return gui::AnyElement(gui::with_animation<gui::Div>(
      std::move(d), gui::ElementId("editor-notice-" + std::to_string(stamp)),
      gui::Animation{kNoticeLife},
      [](gui::Div el, float a) { return ui::motion::notice_step(std::move(el), a); }));
}

struct LspItemText {
  std::string text;
  std::optional<uint32_t> dot;  // none: the busy dot
  // The dialog's detail; none when the item does nothing on click.
  std::optional<std::string> detail;
};

// What the bar shows of the editor's language server: its state, its name and how to
// install it.
struct ServerLook {
  LspStatus status;
  std::string name;
  std::string install_hint;
  friend bool operator==(const ServerLook&, const ServerLook&) = default;
};

LspItemText lsp_item_text(const ServerLook& server) {
  using K = LspStatus::Kind;
  const LspStatus& status = server.status;
  switch (status.kind) {
    case K::Starting:
      return {server.name + " starting…", std::nullopt, std::nullopt};
    case K::Ready:
      return {server.name, ui::theme::success, std::nullopt};
    case K::Busy:
      return {server.name + " · " + status.text, std::nullopt, std::nullopt};
    case K::Failed:
      return {server.name + " unavailable", ui::theme::failed,
              status.text + "\n\n" + server.install_hint +
                  "\nThen reopen the file to get completions and error checking."};
    case K::NotLoaded:
      return {server.name + " · project not loaded", ui::theme::warning, status.text + "\n\n"};
    case K::None:
      break;
  }
  return {};
}

gui::AnyElement lsp_item(const ServerLook& server, Orvane& ws, gui::Context<Orvane>& cx,
                         float shrink, const Fit& fit) {
  LspItemText t = lsp_item_text(server);
  gui::Div d = item_base().id("lsp-status").flex_shrink(shrink);
  if (t.dot) {
    d.child(gui::div().size(rems(0.4375)).flex_none().rounded_full().bg(gui::rgb(*t.dot)));
  } else {
    std::optional<gui::Entity<servers::BusyDot>>& busy_dot = servers::state(ws).busy_dot;
    if (!busy_dot)
      busy_dot = cx.create<servers::BusyDot>(
          [](gui::Context<servers::BusyDot>& dcx) { return servers::BusyDot::create(dcx); });
    d.child(*busy_dot);
  }
  if (fit.shown(kServerText)) d.child(fitted(std::move(t.text), fit, kServerText));
  if (!t.detail) return std::move(d);
  gui::PromptRequest request{
      gui::PromptLevel::Info, server.name + " isn't working", std::move(*t.detail), {"OK"}};
  return style::hover_ground(std::move(d).cursor_pointer())
      .on_click([request = std::move(request)](const gui::ClickEvent&, gui::Window& w, gui::App&) {
        // The answer changes nothing: the dialog only explains.
        (void)w.prompt(request);
      });
}

ServerLook server_look(const EditorStatus& e, const gui::App& app) {
  if (!e.server) return {};
  return app.read_part(*e.server, [](const lsp::LanguageServer& s) {
    return ServerLook{lsp_status(s), s.descriptor().name, s.descriptor().install_hint};
  });
}

// The right group's children for the active editor.
std::vector<gui::AnyElement> editor_items(const EditorStatus& e, const ServerLook& server,
                                          Orvane& ws, gui::Context<Orvane>& cx, const Fit& fit) {
  std::vector<gui::AnyElement> items;
  if (fit.shown(kNoticeText))
    if (auto notice = notice_item(e, cx.now(), fit)) items.push_back(std::move(*notice));
  if (server.status.kind != LspStatus::Kind::None)
    items.push_back(lsp_item(server, ws, cx, kServerShrink, fit));
  items.push_back(fitted(e.cursor, fit, kCursor, kCursorShrink));
  if (fit.shown(kIndent)) items.push_back(fitted(e.indentation, fit, kIndent, kIndentShrink));
  items.push_back(fitted(e.language, fit, kLanguage));
  return items;
}

// The active editor, unless a page covers the editor surface.
std::optional<Tab> status_editor(const Orvane& ws) {
  if (extensions_page::state(ws).shown || browser_page::state(ws).shown) return std::nullopt;
  return active_editor(ws);
}

gui::Div group() {
  // What gave up all its room (icons and padding included) is left out, not drawn over.
  return gui::div()
      .min_w(gui::px(0))
      .h_full()
      .overflow_hidden()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.875));
}

}  // namespace

LspStatus lsp_status(const editor::Editor& editor, const gui::App& app) {
  if (!editor::lsp_document_of(editor)) return {};
  return lsp_status(editor::lsp_document_of(editor)->server.read(app));
}

LspStatus lsp_status(const lsp::LanguageServer& server) {
  using K = LspStatus::Kind;
  switch (server.status().kind) {
    case lsp::ServerStatus::Kind::Starting:
      return {K::Starting, {}};
    case lsp::ServerStatus::Kind::Failed:
    case lsp::ServerStatus::Kind::Exited:
      return {K::Failed, server.status().text};
    case lsp::ServerStatus::Kind::Ready:
      break;
  }
  if (auto progress = server.progress_text()) return {K::Busy, *progress};
  if (const auto& message = server.status_message()) return {K::NotLoaded, *message};
  return {K::Ready, {}};
}

ProblemCounts count_under_path(const servers::ServerRegistry& servers, const fs::path& root,
                               const gui::App& app) {
  return count_problems(problems::collect_problems(servers, root, app));
}

ProblemCounts count_problems(const std::vector<problems::ProblemGroup>& groups) {
  ProblemCounts n;
  for (const problems::ProblemGroup& g : groups) {
    n.errors += g.error_count;
    n.warnings += g.warning_count;
  }
  return n;
}

std::string indentation_label(const std::string& indent_unit) {
  if (indent_unit == "\t") return "Tabs";
  // A tab inside a longer unit is as wide as the editor draws it.
  size_t width = 0;
  for (char c : indent_unit) width += c == '\t' ? 4 : 1;
  return "Spaces: " + std::to_string(width);
}

namespace {

// What of the bar's parts fits between the docks, measured at the window's zoom.
Fit fit_bar(const Orvane& ws, const std::optional<ProblemCounts>& counts, const EditorStatus* e,
            const ServerLook& server, gui::Window& window, const gui::App& app) {
  const float rem = window.rem_size();
  const float text = 0.75f * rem, item_gap = 0.375f * rem, group_gap = 0.875f * rem;
  const auto width = [&](std::string_view t, float size) { return text_width(window, t, size); };
  // The editor's labels change as the cursor moves: measured as the bar draws them.
  const auto label_width = [&](std::string_view t) {
    return text_width(window, t, text, 400, gui::rgb(ui::theme::placeholder));
  };
  Fit fit;
  std::array<float, kPartCount> least{};
  // A part of `overhead` (gaps and icons that go with it) and a text of `text_w`; one
  // with `cut` below its text is cut down to it first, the others only left out.
  const auto part = [&](Part p, float overhead, float text_w, std::optional<float> cut) {
    fit.natural[p] = overhead + text_w;
    fit.gap[p] = overhead;
    least[p] = cut ? overhead + std::min(*cut, text_w) : fit.natural[p];
  };
  // The bar's padding, a gap kept between the two groups and a little to spare.
  float fixed = 1.5f * rem + group_gap + 0.25f * rem;

  const Project* p = active(ws);
  // The branch item: its padding, icon and margin, and the gap after it.
  part(kBranchItem, 0.75f * rem + 0.75f * rem - 0.375f * rem + group_gap, 0, std::nullopt);
  part(kBranchLabel, item_gap, width(branch_label(ws), text), 3 * rem);
  if (const auto& status = git_panel::state(ws).repo.status; p && p->branch && status) {
    if (status->ahead > 0) fixed += item_gap + width("↑" + std::to_string(status->ahead), text);
    if (status->behind > 0) fixed += item_gap + width("↓" + std::to_string(status->behind), text);
  }
  fixed += 0.75f * rem + 0.8125f * rem;  // terminal button: padding, icon
  part(kTerminalLabel, item_gap, width("Terminal", text), std::nullopt);
  const float hint = kHintRem * rem;
  part(kTerminalHint, item_gap, width(ui::modifier_label("⌘J"), hint), std::nullopt);
  if (counts) {
    fixed += group_gap + 0.75f * rem;  // problems button: padding
    size_t chips = 0;
    for (size_t n : {counts->errors, counts->warnings})
      if (n > 0) fixed += (chips++ > 0 ? item_gap : 0) + rem + width(std::to_string(n), text);
    if (chips == 0) fixed += 0.75f * rem;
    part(kProblemsLabel, item_gap, width("Problems", text), std::nullopt);
    part(kProblemsHint, item_gap, width(ui::modifier_label("⌘⇧M"), hint), std::nullopt);
  }
  if (e) {
    float before = 0;  // the gap before an item of the group, none before the first
    if (notice_live(*e, app.now())) {
      const float room = 26.25f * rem - 1.125f * rem;
      part(kNoticeText, 1.125f * rem, std::min(room, width(e->notice->text, text)), 6 * rem);
      before = group_gap;
    }
    if (server.status.kind != LspStatus::Kind::None) {
      fixed += before + 0.75f * rem + 0.4375f * rem;
      part(kServerText, item_gap, width(lsp_item_text(server).text, text), 3 * rem);
      before = group_gap;
    }
    fixed += before + group_gap;
    part(kCursor, 0, label_width(e->cursor), 2 * rem);
    part(kIndent, group_gap, label_width(e->indentation), std::nullopt);
    part(kLanguage, 0, label_width(e->language), 2 * rem);
  }

  const float room = shown_centre_px(ws, window);
  std::vector<Yielding> parts;
  float wanted = fixed;
  for (size_t i = 0; i < kPartCount; ++i) {
    parts.push_back({fit.natural[i], least[i], int(i)});
    wanted += fit.natural[i];
  }
  const std::vector<float> kept = give_way(parts, wanted - room);
  std::copy(kept.begin(), kept.end(), fit.kept.begin());
  // The cursor position and the language are never left out, only cut.
  if (e)
    for (Part read : {kCursor, kLanguage}) fit.kept[read] = std::max(fit.kept[read], least[read]);
  return fit;
}

}  // namespace

gui::AnyElement status_bar(Orvane& ws, gui::Window& window, gui::Context<Orvane>& cx) {
  const Project* p = active(ws);
  std::optional<ProblemCounts> counts;
  if (p) counts = count_problems(problems::problem_groups(ws, cx.app()));
  const std::optional<Tab> tab = status_editor(ws);
  std::optional<EditorStatus> status;
  if (tab) status = cx.app().read_part(*tab, editor_status);
  const EditorStatus* e = status ? &*status : nullptr;
  const ServerLook server = e ? server_look(*e, cx.app()) : ServerLook{};
  const Fit fit = fit_bar(ws, counts, e, server, window, cx.app());
  gui::Div left = group();
  if (auto branch = branch_item(ws, fit)) left.child(std::move(*branch));
  left.child(terminal_button(ws, fit));
  if (counts) left.child(problems_button(ws, *counts, fit));
  gui::Div right = group().flex_shrink(kEditorGroupShrink);
  if (e) right.children(editor_items(*e, server, ws, cx, fit));
  return gui::div()
      .id("status-bar")
      .flex_none()
      .h(rems(1.75))
      .flex()
      .flex_row()
      .items_center()
      .justify_between()
      .px(rems(0.75))
      .border_t(gui::px(1))
      .border_color(gui::rgb(ui::theme::border))
      .text_size(rems(0.75))
      .text_color(gui::rgb(ui::theme::placeholder))
      // A bar squeezed between docks cuts its texts with "…"; it never wraps them.
      .whitespace_nowrap()
      .text_ellipsis()
      .overflow_hidden()
      .bg(themed_bg(ui::theme::window_bg))
      .child(std::move(left))
      .child(std::move(right));
}

gui::AnyElement StatusBarView::render(gui::Window& window, gui::Context<StatusBarView>& cx) {
  auto strong = root.upgrade();
  if (!strong) return gui::div();
  return strong->update(
      cx.app(), [&](Orvane& ws, gui::Context<Orvane>& rcx) { return status_bar(ws, window, rcx); });
}

gui::AnyElement status_bar_view(Orvane& ws, gui::Context<Orvane>& cx) {
  if (!ws.status_view)
    ws.status_view = cx.create<StatusBarView>(
        [weak = cx.weak_self()](gui::Context<StatusBarView>&) { return StatusBarView{weak}; });
  gui::LayoutStyle style;
  style.width = gui::relative(1);
  style.height = gui::rems(1.75);
  style.shrink = 0;
  return gui::AnyElement(gui::ViewElement(gui::AnyView(ws.status_view).cached(style)));
}

}  // namespace workspace
