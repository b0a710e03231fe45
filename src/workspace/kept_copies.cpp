/*
 * Tells the user about copies that an interrupted save left behind, one card at a time.
 * `KeptCopies::notice` queues a copy when it is first met, `render_kept_copy_card` shows the front
 * of the queue, and a button takes that notice off through `answered` before acting on the copy.
 * `told` outlives the queue: it remembers which copies were announced, so that the same one is not
 * queued again, and lets `saved` find the copies of a file that has been saved since.
 */
#include "workspace/kept_copies.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/file_path.h"
#include "platform/fs.h"
#include "platform/rename.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/kit.h"
#include "workspace/opening.h"
#include "workspace/orvane.h"
#include "workspace/orvane_file_edits.h"
#include "workspace/servers/lsp_install.h"
#include "workspace/servers/state.h"
#include "workspace/trash.h"

namespace workspace {

namespace fs = std::filesystem;

namespace {

using gui::rems;
using gui::rgb;

constexpr gui::Duration kEnter = gui::milliseconds(170);

std::string quoted(const fs::path& path) {
  return "\u201c" + path.filename().string() + "\u201d";
}

// The card's title and the first half of its text: the copy lies beside the file, or in
// the settings folder when the file's folder takes no new entries.
std::pair<std::string, std::string> where_kept(const KeptCopyNotice& n) {
  if (platform::same_file(n.copy.parent_path(), n.file.parent_path())) {
    return {"An interrupted save left the earlier content of " + quoted(n.file) + " beside it",
            "It is in " + quoted(n.copy) + " in the same folder"};
  }
  return {"An interrupted save kept the earlier content of " + quoted(n.file),
          "It is in " + quoted(n.copy) + " under \u201ckept\u201d in the settings folder"};
}

// A button of the card: the first notice leaves it, and with Open or Move to Trash its copy
// opens in a tab or goes to the Trash.
void answer_kept_copy(Orvane& ws, KeptCopyAnswer answer, gui::Window& window,
                      gui::Context<Orvane>& cx) {
  // The notice leaves the queue whatever the answer, so Keep needs no branch of its own. The
  // result is empty if a save removed the last notice before the click arrived.
  const std::optional<KeptCopyNotice> notice = ws.kept_copies.answered(cx.now());
  cx.notify();
  if (!notice) return;
  if (answer == KeptCopyAnswer::Open) {
    open_path(ws, notice->copy, window, cx);
  } else if (answer == KeptCopyAnswer::Remove) {
    // After a failed move the copy stays in `told`, so its card does not come back; after a
    // successful one the entry goes, and a later copy at the same path can be announced.
    if (Result<void> moved = move_to_trash(notice->copy); !moved) {
      report_failure(ws, moved.message(), std::nullopt, window, cx);
    } else {
      ws.kept_copies.told.erase(notice->copy);
    }
  }
}

gui::Div answer_button(gui::WeakEntity<Orvane> weak, KeptCopyAnswer answer, gui::Div button) {
  return std::move(button).on_click(
      [weak, answer](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(
            app, [&](Orvane& o, gui::Context<Orvane>& cx) { answer_kept_copy(o, answer, w, cx); });
      });
}

gui::Div card_buttons(gui::WeakEntity<Orvane> weak) {
  auto keep = faint_button("kept-copy-keep", "Keep", ui::theme::text_dim);
  auto remove = faint_button("kept-copy-remove", "Move to Trash", ui::theme::text_dim);
  auto open = child_button("kept-copy-open", "Open Copy")
                  .bg(rgb(ui::theme::primary))
                  .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::primary_hover)); })
                  .text_color(rgb(ui::theme::text));
  return gui::div()
      .flex()
      .flex_row()
      .justify_end()
      .gap(rems(0.375f))
      .child(answer_button(weak, KeptCopyAnswer::Keep, std::move(keep)))
      .child(answer_button(weak, KeptCopyAnswer::Remove, std::move(remove)))
      .child(answer_button(weak, KeptCopyAnswer::Open, std::move(open)));
}

}  // namespace

bool KeptCopies::notice(const fs::path& file, gui::Instant now) {
  const std::optional<fs::path> copy = platform::interrupted_save_copy(file);
  if (!copy || told.contains(*copy)) return false;
  told.emplace(*copy, file);
  // Only a card that appears at once starts the clock; resetting it for one queued behind would
  // replay the entrance of the card in front.
  if (waiting.empty()) now_shown = now;
  waiting.push_back({file, *copy, now});
  return true;
}

std::optional<KeptCopyNotice> KeptCopies::answered(gui::Instant now) {
  if (waiting.empty()) return std::nullopt;
  KeptCopyNotice first = std::move(waiting.front());
  waiting.erase(waiting.begin());
  // The next notice moves to the front now, so its card enters afresh.
  now_shown = now;
  return first;
}

// Goes through `told` rather than `waiting`, so copies whose card was already answered with Keep
// or Open are considered too. `remove_copy_if_held` runs only for entries of this file, and an
// entry it returns false for stays.
void KeptCopies::saved(const fs::path& file) {
  for (auto it = told.begin(); it != told.end();) {
    // Saved over, a cut file still lacks what only its copy holds.
    if (!editor::same_file_path(it->second, file) ||
        !platform::remove_copy_if_held(it->first, file)) {
      ++it;
      continue;
    }
    // Must precede the erase below, as the test reads the key through `it`.
    std::erase_if(waiting, [&](const KeptCopyNotice& n) { return n.copy == it->first; });
    it = told.erase(it);
  }
}

std::optional<gui::AnyElement> render_kept_copy_card(Orvane& o, gui::Window& window,
                                                     gui::Context<Orvane>& cx) {
  if (o.kept_copies.waiting.empty()) return std::nullopt;
  const KeptCopyNotice& n = o.kept_copies.waiting.front();
  const auto [title_text, place] = where_kept(n);
  // Halfway, at 85 ms, t is 0.5 and e is 1 - 0.5^5, about 0.97, so the card comes in fast and
  // settles slowly. The clamp brings e to exactly 1 at the end, which stops the frame requests.
  const float t = std::clamp(std::chrono::duration<float>(cx.now() - o.kept_copies.now_shown) /
                                 std::chrono::duration<float>(kEnter),
                             0.0f, 1.0f);
  const float e = 1 - std::pow(1 - t, 5.0f);
  if (e < 1) window.request_animation_frame();
  gui::Div title = gui::div()
                       .text_size(rems(0.78125f))
                       .font_weight(ui::theme::weight_medium)
                       .text_color(rgb(ui::theme::text))
                       .child(gui::text(gui::SharedString(title_text)));
  gui::Div body =
      gui::div()
          .text_size(rems(0.71875f))
          .line_height(rems(1.0625f))
          .text_color(rgb(ui::theme::muted))
          .child(gui::text(gui::SharedString(place + "; the file itself may not hold all of it.")));
  gui::Div card = ui::popup::surface(8)
                      .id("kept-copy-card")
                      .w(rems(20.0f))
                      .p(rems(0.75f))
                      .flex()
                      .flex_col()
                      .gap(rems(0.5f))
                      .occlude()
                      .child(std::move(title))
                      .child(std::move(body))
                      .child(card_buttons(cx.weak_self()));
  // Above the install card when both are shown.
  const gui::Entity<servers::Installs>& installs = servers::state(o).installs;
  // `installs` may be null, hence the test before the read.
  const bool installing = installs && installs.read(cx.app()).install_toast.has_value();
  // The card starts 6 units lower and rises: with no install card, from 34 to 40 px at a 16 px
  // rem.
  const float bottom = (installing ? 200.0f : 40.0f) - 6 * (1 - e);
  return gui::AnyElement(gui::div()
                             .absolute()
                             .right(rems(0.875f))
                             .bottom(rems(bottom / 16))
                             .opacity(e)
                             .child(std::move(card)));
}

}  // namespace workspace
