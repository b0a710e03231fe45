// The completion popup: at most 12 rows with kind icons, matched label characters, label
// detail and detail, a gliding selection highlight, a scrollbar thumb for long lists and
// the selected item's documentation, on a popup surface beside the completed word that
// fades in when it opens and out when it closes.
#include <algorithm>
#include <cmath>

#include "editor/complete.h"
#include "editor/editor.h"
#include "editor/overlays.h"
#include "editor/server_markdown.h"
#include "settings/fonts.h"
#include "settings/settings.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "ui/markdown/parse.h"
#include "ui/markdown/render.h"
#include "ui/popup.h"
#include "ui/theme.h"

namespace editor {

namespace {

using Cx = gui::Context<Editor>;
using editor::completion::CompletionEntry;
using editor::completion::kMenuRows;
using editor::completion::RowState;

constexpr float kRowPx = 22;
// Counted in characters and applied before the Markdown is parsed, which bounds the work done per
// drawn frame for a long text.
constexpr std::size_t kDocChars = 520;
constexpr gui::Duration kOpenFade = gui::milliseconds(190);
// Serves three places that must agree: the shrinking of leaving rows, the window's fade out, and
// the moment render_completion_popup drops the closed menu.
constexpr gui::Duration kCloseFade = gui::milliseconds(150);

// Starts fast and settles slowly: halfway through the time it has reached 1 - 0.5^5, about 0.97.
// The clamp holds it at 0 before the start and at 1 after the end.
float ease(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return 1 - std::pow(1 - t, 5.f);
}

// The share of the duration that has passed, 0.5 for 85 of 170 ms. It is not limited to 1, so
// callers clamp it themselves or go through ease.
float elapsed(gui::Instant now, gui::Instant since, gui::Duration over) {
  return std::chrono::duration<float>(now - since) / std::chrono::duration<float>(over);
}

// A row to draw: its entry's position, its selection number and its size factor.
struct DrawnRow {
  std::size_t entry = 0;
  std::size_t number = 0;
  float factor = 1;
};

// The rows to draw, down to the list's foot: a filter that leaves hundreds of rows
// shrinking in one place would otherwise build all of them under the clip.
std::vector<DrawnRow> drawn_rows(const CompletionMenu& menu, gui::Instant now) {
  // The list is never lower than one row, even when nothing matches, and never higher than
  // kMenuRows; render_menu computes its box height the same way.
  const float foot =
      kRowPx * static_cast<float>(std::clamp<std::size_t>(menu.visible_count(), 1, kMenuRows));
  std::vector<DrawnRow> rows;
  // Counts the staying rows passed so far, including those above the window, so it is the number
  // the selection and scroll_top use. Rows on their way out have no number of their own.
  std::size_t k = 0;
  float y = 0;
  const auto draw = [&](std::size_t i, float factor) {
    rows.push_back({i, k, factor});
    y += kRowPx * factor;
  };
  for (std::size_t i = 0; i < menu.entries.size() && y < foot; ++i) {
    const RowState& state = menu.entries[i].state;
    if (state.is_leaving()) {
      // A leaving row is drawn where it stood, between its staying neighbours, and carries the
      // number of the next staying one. Its height falls quickly: after 75 of 150 ms it is 0.5^5
      // of a row, about 0.7 px.
      if (k >= menu.scroll_top && k <= menu.scroll_top + kMenuRows)
        draw(i, std::pow(1 - std::min(1.f, elapsed(now, state.since, kCloseFade)), 5.f));
      continue;
    }
    // Rows outside the window are not drawn but still counted: with a scroll_top of 3 and 12 rows
    // shown, numbers 3 to 14 are drawn.
    if (k >= menu.scroll_top && k < menu.scroll_top + kMenuRows)
      draw(i, state.kind == RowState::Kind::Entering
                  ? ease(elapsed(now, state.since, gui::milliseconds(170)))
                  : 1.f);
    ++k;
  }
  return rows;
}

float highlight_target(const CompletionMenu& menu, const std::vector<DrawnRow>& rows) {
  // Adds up the real heights of the rows above, so the highlight stays on its row while others
  // grow or shrink. If the selected row is not among those drawn, the result is the foot of the
  // last one; below a full list the box clips it away.
  float y = 0;
  for (const DrawnRow& r : rows) {
    if (r.number == menu.selected) return y;
    y += kRowPx * r.factor;
  }
  return y;
}

// A row's text on its one line: a server's detail may break a signature over lines, which
// the row's height would cut through. Each run of white space holding a line break becomes
// one space; the documentation below the rows shows the detail as it came.
std::string on_one_line(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run_end = text.find_first_not_of(" \t\r\n", i);
    const std::size_t end = run_end == std::string_view::npos ? text.size() : run_end;
    const std::string_view run = text.substr(i, end - i);
    if (run.empty()) {
      // Copying byte by byte keeps UTF-8 intact, because the four characters searched for are
      // ASCII and cannot occur inside a longer character.
      out += text[i++];
      continue;
    }
    // Spaces and tabs without a line break are kept as they are. "(a,\n    b)" becomes "(a, b)",
    // while a run with a break at the very start or end of the text is dropped altogether.
    const bool breaks = run.find_first_of("\r\n") != std::string_view::npos;
    if (!breaks)
      out += run;
    else if (!out.empty() && end < text.size())
      out += ' ';
    i = end;
  }
  return out;
}

gui::AnyElement label_element(const lsp::CompletionItem& item, const CompletionEntry& entry,
                              float font_size) {
  std::vector<gui::StyledText::Highlight> runs;
  // A deprecated item gets the faint colour here and a strike through each of its runs below; its
  // matched characters are still marked in the match colour.
  const std::uint32_t base = item.deprecated ? ui::theme::faint : ui::theme::completion_label;
  std::size_t at = 0;
  auto run = [&](std::size_t from, std::size_t to, std::uint32_t color) {
    // Empty pieces are skipped; they arise when a match begins the label or ends it.
    if (to <= from) return;
    gui::TextStyleRefinement style;
    style.color = gui::rgb(color);
    if (item.deprecated) style.strikethrough = true;
    runs.push_back({from, to, style});
  };
  // Covers the label with runs that neither overlap nor leave gaps, which needs the ranges in
  // ascending order. For "println" with the first two characters matched, the pieces are 0 to 2 in
  // the match colour and 2 to 7 in the base colour.
  for (auto [from, to] : editor::complete::marked_ranges(item.label, entry.positions)) {
    run(at, from, base);
    run(from, to, ui::theme::match);
    at = to;
  }
  run(at, item.label.size(), base);
  // A long label gives way to the type column and ends in "…" rather than run under it.
  return gui::div()
      .flex_shrink()
      .min_w(gui::px(0))
      .max_w(gui::px(252))
      .font_family(settings::code_font())
      .font_weight(ui::theme::weight_regular)
      .text_size(gui::px(font_size))
      .line_height(gui::px(kRowPx))
      .whitespace_nowrap()
      .overflow_hidden()
      .text_ellipsis()
      .child(gui::text(item.label).with_highlights(std::move(runs)));
}

}  // namespace

namespace {

gui::AnyElement render_row(const CompletionMenu& menu, const DrawnRow& row, float font_size,
                           bool interactive, gui::WeakEntity<Editor> weak) {
  const CompletionEntry& entry = menu.entries[row.entry];
  // Once the server has resolved an item, its fuller version is drawn in place of the listed one.
  // The lookup uses the item's index, as store_resolved_completion does.
  auto resolved = menu.resolved.find(entry.item);
  const lsp::CompletionItem& item =
      resolved != menu.resolved.end() ? resolved->second : menu.items[entry.item];
  const editor::complete::KindLook look = editor::complete::kind_look(item.kind);
  auto inner = gui::div()
                   .h(gui::px(kRowPx))
                   .px(gui::px(6))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(gui::px(7))
                   .child(ui::icon::icon(look.icon, 14.f / 16.f, rgba_of(look.color)))
                   .child(label_element(item, entry, font_size));
  if (item.label_detail) {
    inner.child(gui::div()
                    .flex_shrink()
                    .min_w(gui::px(0))
                    .max_w(gui::px(150))
                    .font_family(settings::code_font())
                    .text_size(gui::px(0.92f * font_size))
                    .text_color(gui::rgb(ui::theme::muted))
                    .whitespace_nowrap()
                    .overflow_hidden()
                    .text_ellipsis()
                    .child(gui::text(on_one_line(*item.label_detail))));
  }
  // An empty, growing filler that takes up the free width and so pushes the detail to the right
  // edge.
  inner.child(gui::div().flex_grow().flex_shrink());
  if (item.detail) {
    inner.child(gui::div()
                    .flex_none()
                    .max_w(gui::px(150))
                    .text_size(gui::px(11))
                    .text_color(gui::rgb(ui::theme::faint))
                    .whitespace_nowrap()
                    .overflow_hidden()
                    .text_ellipsis()
                    .child(gui::text(on_one_line(*item.detail))));
  }
  // The content keeps its full height inside, and the wrapper clips it, so a row at factor 0.5
  // shows its upper 11 px at half opacity instead of squeezed text. The id uses the entry's
  // position, since a leaving row shares its number with the next one.
  auto wrapper = gui::div()
                     .id(gui::ElementId("completion-row", static_cast<int64_t>(row.entry)))
                     .h(gui::px(kRowPx * row.factor))
                     .overflow_hidden()
                     .opacity(row.factor)
                     .child(std::move(inner));
  // A leaving row bears the number of the staying row after it, so a click on it would accept a
  // different item than the one under the pointer.
  if (interactive && !entry.state.is_leaving()) {
    const std::size_t number = row.number;
    wrapper.on_mouse_down(gui::MouseButton::Left, [weak, number](const gui::MouseDownEvent&,
                                                                 gui::Window& w, gui::App& app) {
      // The handler keeps a row number and a weak handle, not a reference to the menu, which may
      // have changed or gone by the time of the click; accept_completion_at checks the row again.
      weak.update(app, [&](Editor& e, Cx& cx) { accept_completion_at(e, number, cx); });
      // The click ends here, so it does not also reach the editor beneath the popup.
      w.stop_propagation();
    });
    wrapper.on_mouse_move([weak, number](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
      weak.update(app, [&](Editor& e, Cx& cx) {
        // Moves within the selected row do nothing; otherwise each small motion would start the
        // glide over.
        if (!e.completion || e.completion->selected == number) return;
        e.completion->highlight_from = e.completion->highlight_pos;
        e.completion->highlight_moved_at = cx.now();
        // The number dates from the frame in which the row was drawn, and the list may have become
        // shorter since.
        if (number < e.completion->visible_count()) {
          e.completion->selected = number;
          e.completion->follow_selection();
        }
        cx.notify();
      });
    });
  }
  return std::move(wrapper);
}

// The popup element without its placement; writes the highlight's drawn position.
gui::AnyElement render_menu(CompletionMenu& menu, gui::Instant now, bool interactive,
                            gui::WeakEntity<Editor> weak, gui::Window& window) {
  const float font_size = settings::current().editor_font_size;
  std::vector<DrawnRow> rows = drawn_rows(menu, now);
  const float target = highlight_target(menu, rows);
  float pos = target;
  // Glides from the old place towards the target over 110 ms. From 0 to 44 px, it stands at about
  // 42.6 px after 55 ms. The target is worked out anew in each frame, so the highlight also
  // follows rows that are still changing height.
  if (menu.highlight_moved_at)
    pos =
        menu.highlight_from + ease(elapsed(now, *menu.highlight_moved_at, gui::milliseconds(110))) *
                                  (target - menu.highlight_from);
  // Kept for the next selection change, which takes it as the start of its glide.
  menu.highlight_pos = pos;

  const std::size_t n = menu.visible_count();
  const float list_height = kRowPx * static_cast<float>(std::clamp<std::size_t>(n, 1, kMenuRows));
  // The highlight is the box's first child, so the rows added after it are painted over it. The
  // box clips whatever runs past the list's foot.
  auto box = gui::div()
                 .relative()
                 .h(gui::px(list_height))
                 .overflow_hidden()
                 .child(gui::div()
                            .absolute()
                            .left(gui::px(0))
                            .right(gui::px(0))
                            .top(gui::px(pos))
                            .h(gui::px(kRowPx))
                            .rounded(gui::px(4))
                            .bg(ui::theme::wash));
  for (const DrawnRow& row : rows) box.child(render_row(menu, row, font_size, interactive, weak));
  if (n > kMenuRows) {
    const float track = list_height - 8;
    // The thumb's share of the track is the share of rows shown, but at least 18 px. With 12 of 48
    // rows, a 264 px list has a track of 256 and a thumb of 64.
    const float thumb =
        std::max(18.f, track * static_cast<float>(kMenuRows) / static_cast<float>(n));
    // With 48 rows the last scroll_top is 36, which puts the thumb at 4 + 192 = 196, its foot 4 px
    // above the list's. The divisor is not zero, as this runs only with more than kMenuRows rows.
    const float top = 4 + (track - thumb) * static_cast<float>(menu.scroll_top) /
                              static_cast<float>(n - kMenuRows);
    box.child(gui::div()
                  .id("completion-thumb")
                  .absolute()
                  .right(gui::px(1))
                  .w(gui::px(3))
                  .top(gui::px(top))
                  .h(gui::px(thumb))
                  .rounded_full()
                  .bg(ui::theme::wash_bright));
  }
  auto column =
      gui::div().flex().flex_col().child(gui::div().relative().p(gui::px(4)).child(std::move(box)));
  const lsp::CompletionItem* selected = menu.selected_item();
  // The lower panel is there only if the selected item has something to show; it can therefore
  // appear later, when a resolve brings the details.
  if (selected && (selected->detail || selected->documentation)) {
    auto docs = gui::div()
                    .py(gui::px(8))
                    .px(gui::px(12))
                    .border_t(gui::px(1))
                    .border_color(ui::theme::wash)
                    .max_h(gui::px(130))
                    .overflow_hidden()
                    .flex()
                    .flex_col()
                    .gap(gui::px(5));
    if (selected->detail) {
      docs.child(gui::div()
                     .font_family(settings::code_font())
                     .text_size(gui::px(11.5f))
                     .line_height(gui::px(17))
                     .text_color(gui::rgb(ui::theme::text_secondary))
                     .child(gui::text(*selected->detail)));
    }
    if (selected->documentation) {
      ui::markdown::MarkdownStyle style;
      style.id_prefix = "completion-docs";
      style.font_size = 12;
      style.text_color = ui::theme::text;
      style.muted_color = ui::theme::text_dim;
      // Cut by characters and not by bytes, so the text handed to the parser does not end in the
      // middle of one.
      std::string cut(text::take_chars(*selected->documentation, kDocChars));
      docs.child(ui::markdown::render(
          parse_server_markdown(cut), style, window,
          [](std::size_t, const std::string&) -> std::optional<gui::AnyElement> {
            return std::nullopt;
          }));
    }
    column.child(std::move(docs));
  }
  return std::move(column);
}

}  // namespace

// The completion popup in a view of its own: while it is shown its overlay and its rows'
// motion make every frame draw it anew, and only it.
struct CompletionPopupView {
  // Held weakly because the editor itself owns this view through completion_view; a strong handle
  // would make a cycle that keeps both alive.
  gui::WeakEntity<Editor> editor;
  gui::AnyElement render(gui::Window& window, gui::Context<CompletionPopupView>& cx) {
    auto strong = editor.upgrade();
    // With the editor gone, an empty element is drawn.
    if (!strong) return gui::div();
    // What the popup shows is the editor's: a notify of it draws the popup anew.
    cx.app().note_read(strong->id());
    return strong->update(cx.app(), [&](Editor& e, Cx& ecx) {
      if (auto popup = render_completion_popup(e, window, ecx)) return std::move(*popup);
      return gui::AnyElement(gui::div());
    });
  }
};

std::optional<gui::AnyElement> completion_popup_view(Editor& e, Cx& cx) {
  if (!e.completion && !e.closing_completion) return std::nullopt;
  // The view is made once, at the first menu, and used again for later ones; it holds no menu
  // state, only the handle to the editor.
  if (!e.completion_view)
    e.completion_view =
        cx.create<CompletionPopupView>([weak = cx.weak_self()](gui::Context<CompletionPopupView>&) {
          return CompletionPopupView{weak};
        });
  // Over the editor, taking no room from it: the popup places itself at its word.
  gui::LayoutStyle over;
  over.position = gui::Position::Absolute;
  over.inset = gui::Edges<gui::Length>::all(gui::px(0));
  over.width = gui::relative(1);
  over.height = gui::relative(1);
  return gui::AnyElement(gui::ViewElement(gui::AnyView(e.completion_view).cached(over)));
}

std::optional<gui::AnyElement> render_completion_popup(Editor& e, gui::Window& window, Cx& cx) {
  const gui::Instant now = cx.now();
  // A closed menu is let go here, while drawing. Until then closing_completion keeps the data the
  // fade out still has to draw.
  if (e.closing_completion && now - e.completion_closed_at >= kCloseFade)
    e.closing_completion.reset();
  // Only the open menu takes clicks and wheel turns. One that is fading out is drawn the same way
  // but without handlers, and an open menu goes before it.
  const bool interactive = e.completion.has_value();
  CompletionMenu* menu = interactive            ? &*e.completion
                         : e.closing_completion ? &*e.closing_completion
                                                : nullptr;
  // The popup is placed by the position of its word, which is known only once the editor's text
  // has been laid out.
  if (!menu || !e.layout) return std::nullopt;
  // The rows' own motion needs frames; the popup's fade in and out is played by the window
  // on its presents, and the frame that lets a faded menu go is drawn once it has faded.
  const bool animating = menu->advance(now);
  std::optional<gui::Point> word = line_point(e, menu->word_start.line, menu->word_start.column);
  if (!word) return std::nullopt;
  // Sizes follow the window's root font size: the factor is 1 at 16 px and 1.25 at 20 px.
  const float s = window.rem_size() / 16.f;
  const std::size_t n = menu->visible_count();
  const OverlayPlacement placement = completion_placement(
      *word, e.layout->line_height, s, std::min(n, kMenuRows), window.viewport_size().height);
  // In: 1 − (1 − t)⁵ over 190 ms, sliding 4 px from the line's side; out: (1 − t)⁵ of
  // what the way in gave, over 150 ms.
  gui::LayerFade fade{
      menu->opened_at, kOpenFade, gui::ease_out_quint, {0, 4 * (placement.below ? 1.f : -1.f)}};
  // A closing menu adds the time of its close to the same fade, so one closed while still fading
  // in starts from the strength it had reached.
  if (!interactive) {
    fade.closed = e.completion_closed_at;
    fade.out = kCloseFade;
  }
  auto surface = ui::popup::surface(8)
                     .id("completion-menu")
                     .w(gui::px(420))
                     .fade(fade)
                     .child(render_menu(*menu, now, interactive, cx.weak_self(), window));
  if (interactive) {
    surface.on_scroll_wheel(
        cx.listener([](Editor& e, const gui::ScrollWheelEvent& event, gui::Window& w, Cx& ecx) {
          scroll_completions(e, event.delta, ecx);
          // Keeps the wheel turn from also scrolling the editor's text under the popup.
          w.stop_propagation();
        }));
  }
  // Each frame asks for the next one only while advance reports motion, so drawing stops by itself
  // once the rows have come to rest.
  if (animating) window.request_animation_frame();
  return place_overlay(std::move(surface), placement, kCompletionPriority);
}

}  // namespace editor

namespace editor::complete {

KindLook kind_look(std::optional<lsp::CompletionKind> kind) {
  using I = ui::icon::IconName;
  if (!kind) return {I::text, ui::theme::text_dim};
  // The cases are the protocol's kind numbers, taken as integers so that a number the enum does
  // not name can pass through as well. kWordKind, 26, has no case and ends in the default, like
  // plain text.
  switch (static_cast<int>(*kind)) {
    case 2:
    case 3:
    case 4:
      return {I::method, 0xDEA583};
    case 5:
    case 6:
    case 10:
      // The three kinds share a colour, and only the variable has an icon of its own among them.
      return {*kind == lsp::CompletionKind::Variable ? I::variable : I::field, 0x8FC2E8};
    case 7:
    case 22:
    case 25:
      return {I::class_, ui::theme::match};
    case 8:
      return {I::interface, ui::theme::match};
    case 9:
      return {I::module, 0x9FC79A};
    case 12:
      return {I::constant, 0xE2BD76};
    case 13:
    case 20:
      return {I::enum_, 0xE2BD76};
    case 21:
      return {I::constant, 0xE2BD76};
    case 14:
    case 24:
      return {I::keyword, 0xC58BD6};
    case 15:
      return {I::snippet, 0x6EC6B8};
    case 17:
      return {I::file_text, 0x9A9A99};
    case 19:
      return {I::folder, 0x9A9A99};
    case 11:
    case 16:
    case 18:
    case 23:
      return {I::constant, 0x9A9A99};
    default:
      return {I::text, ui::theme::text_dim};
  }
}

std::vector<std::pair<std::size_t, std::size_t>> marked_ranges(
    std::string_view label, const std::vector<std::uint32_t>& positions) {
  // The byte offset of each character, followed by the label's length, so the end of character p
  // is found at p + 1 even for the last one.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < label.size(); i += text::decode_at(label, i).length)
    starts.push_back(i);
  starts.push_back(label.size());
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::uint32_t p : positions) {
    // Position p needs both its start and the next one. This drops positions past the label, and
    // all positions of an empty label.
    if (p + 1 >= starts.size()) continue;
    const std::size_t from = starts[p], to = starts[p + 1];
    // Touching ranges are joined, which relies on ascending positions. In "naïve", whose "ï" takes
    // two bytes, the positions 1, 2 and 4 give 1 to 4 and 5 to 6.
    if (!ranges.empty() && ranges.back().second == from) {
      ranges.back().second = to;
    } else {
      ranges.emplace_back(from, to);
    }
  }
  return ranges;
}

}  // namespace editor::complete
