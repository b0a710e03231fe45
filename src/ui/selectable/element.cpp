/*
 * Draws paragraphs of text that share one selection and turns mouse input into changes of it. In
 * each frame a paragraph goes through layout, which splits its runs at the selected bytes, then
 * prepaint, which registers it, then paint, which adds the listeners. Listeners change the shared
 * state and ask for a redraw, so a new highlight appears only with the next layout. The owner must
 * empty the registry before its paragraphs are prepared; the one that finds it empty adds the
 * window-wide press listener for all.
 */
#include "ui/selectable/element.h"

#include <algorithm>

#include "actions/selectable_commands.h"
#include "gui/keymap.h"
#include "gui/paint_context.h"
#include "gui/platform.h"
#include "ui/theme.h"
#include "ui/web_link.h"

namespace ui::selectable {
namespace {

// The cached views around the paragraphs drew the selection as it was: they draw anew.
void redraw(gui::Window& w, const std::vector<gui::EntityId>& views) {
  w.redraw_views(views);
}

// The window-wide press listener, once per frame for all paragraphs sharing `selection`:
// a press anywhere drops the selection.
void listen_window(gui::PaintContext& cx, const TextSelection& selection) {
  cx.on_mouse_event([selection, views = cx.recording_views()](const gui::MouseEvent& event,
                                                              gui::DispatchPhase phase,
                                                              gui::Window& w, gui::App&) {
    const auto* down = std::get_if<gui::MouseDownEvent>(&event);
    // The capture phase comes before the bubble phase in which a paragraph takes the press, so the
    // old selection is gone before a new one starts.
    if (!down || phase != gui::DispatchPhase::Capture || down->button != gui::MouseButton::Left) {
      return;
    }
    // With shift held the selection stays, because the paragraph's press then extends it from the
    // existing anchor.
    if (selection.has_selection() && !down->modifiers.shift) {
      selection.clear();
      redraw(w, views);
    }
  });
}

// The drag of a press: the selection follows the pointer wherever it goes, and the
// release ends it (opening the link the press and release were both on).
gui::PointerGesture drag_selection(const TextSelection& selection,
                                   const std::vector<gui::EntityId>& views) {
  gui::PointerGesture g;
  g.on_move = [selection, views](const gui::MouseMoveEvent& move, gui::Window& w, gui::App&) {
    // `drag_to` returns false while the head stays on the same byte, so small pointer moves cause
    // no redraw.
    if (selection.state().dragging && selection.state().drag_to(move.position)) redraw(w, views);
  };
  g.on_release = [selection, views](const gui::MouseUpEvent&, gui::Window& w, gui::App& app) {
    if (!selection.state().dragging) return;
    const std::optional<std::string> link = selection.state().release();
    if (link) ui::open_web_link(app, *link);
    redraw(w, views);
  };
  return g;
}

}  // namespace

std::vector<gui::TextRun> highlight_runs(const std::vector<gui::TextRun>& runs, std::size_t start,
                                         std::size_t end) {
  std::vector<gui::TextRun> out;
  // One range adds at most two pieces, one at each end.
  out.reserve(runs.size() + 2);
  std::size_t a = 0;
  for (const gui::TextRun& run : runs) {
    const std::size_t b = a + run.len;
    // Clamping the range to the run gives up to three pieces: before, inside and after. With runs
    // of 5 and 5 bytes and the range [3, 8), the first run yields cuts 0, 3, 5, 5 and the second
    // 5, 5, 8, 10: lengths 3 and 2, then 3 and 2, the middle two highlighted.
    const std::size_t h = std::clamp(start, a, b);
    const std::size_t i = std::clamp(end, a, b);
    const std::size_t cuts[] = {a, h, i, b};
    for (int n = 0; n < 3; ++n) {
      // Empty pieces are skipped, so a run outside the range passes through whole.
      if (cuts[n + 1] <= cuts[n]) continue;
      out.push_back(run);
      out.back().len = cuts[n + 1] - cuts[n];
      if (n == 1) out.back().background = ui::theme::selection;
    }
    a = b;
  }
  return out;
}

gui::LayoutId SelectableText::request_layout(gui::PaintContext& cx, gui::App& app) {
  std::vector<gui::TextRun> runs =
      runs_ ? *runs_ : std::vector{ui::LaidOutText::inherited_run(cx, text_.size())};
  const TextSelectionState& state = selection_.state();
  // The ranges date from the last change of the selection, not from this frame, so they are
  // matched by id.
  const auto range = std::find_if(state.ranges.begin(), state.ranges.end(),
                                  [&](const SelectedRange& r) { return r.id == id_; });
  if (range != state.ranges.end()) {
    runs = highlight_runs(runs, range->start, range->end);
  } else if (state.spans_group(group_)) {
    // Scrolled in after the selection was made, between its ends.
    runs = highlight_runs(runs, 0, text_.size());
  }
  return laid_out_.request_layout(cx, app, text_, std::move(runs));
}

void SelectableText::prepaint(gui::Bounds bounds, gui::PaintContext& cx, gui::App& app) {
  laid_out_.prepaint(bounds, app);
  cx.record_element_bounds(gui::ElementId(id_), bounds);
  TextSelectionState& state = selection_.state();
  // Must be read before `register_text` adds this paragraph, or no paragraph would count as first.
  is_first_ = state.registry.empty();
  state.register_text({id_, text_, laid_out_.block(), bounds, group_});
  hitbox_ = cx.insert_hitbox(bounds, false);
}

void SelectableText::paint(gui::Bounds bounds, gui::PaintContext& cx, gui::App&) {
  laid_out_.paint(cx);
  const RegisteredText self{id_, text_, laid_out_.block(), bounds, group_};
  if (cx.is_hovered(hitbox_)) {
    cx.set_cursor_style(on_link(links_, self.index_at(cx.mouse_position()))
                            ? gui::CursorStyle::PointingHand
                            : gui::CursorStyle::IBeam,
                        hitbox_);
  }
  if (is_first_) listen_window(cx, selection_);
  // The listener captures copies, so it keeps using this frame's layout, bounds and links when the
  // press arrives.
  cx.on_mouse_event([self, links = links_, hitbox = hitbox_, selection = selection_,
                     views = cx.recording_views()](const gui::MouseEvent& event,
                                                   gui::DispatchPhase phase, gui::Window& w,
                                                   gui::App&) {
    const auto* down = std::get_if<gui::MouseDownEvent>(&event);
    if (!down || phase != gui::DispatchPhase::Bubble || down->button != gui::MouseButton::Left ||
        !w.is_hovered(hitbox)) {
      return;
    }
    selection.state().press(self, links, self.index_at(down->position), down->click_count,
                            down->modifiers.shift);
    w.focus(selection.focus_handle());
    w.capture_pointer(drag_selection(selection, views));
    redraw(w, views);
    w.stop_propagation();
  });
}

gui::Div selection_container(const TextSelection& selection) {
  return gui::div()
      .key_context("SelectableText")
      .track_focus(selection.focus_handle())
      .on_action<::selectable::CopySelection>(
          [selection](const ::selectable::CopySelection&, gui::Window&, gui::App& app) {
            // With nothing selected the clipboard keeps its content.
            if (auto text = selection.selected_text()) {
              app.write_to_clipboard(gui::ClipboardItem::of_text(std::move(*text)));
            }
          })
      .on_action<::selectable::SelectAllText>(
          [selection](const ::selectable::SelectAllText&, gui::Window& w, gui::App&) {
            selection.select_all();
            w.refresh();
          });
}

void key_bindings(gui::App& app) {
  app.bind_keys(
      {gui::KeyBinding::make<::selectable::CopySelection>("secondary-c", "SelectableText"),
       gui::KeyBinding::make<::selectable::SelectAllText>("secondary-a", "SelectableText")});
}

}  // namespace ui::selectable
