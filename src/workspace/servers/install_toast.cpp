/*
 * Draws the install toast from the state in `Installs`. The status picks the texts, the mark in
 * the header and the buttons, while two times, when the toast was shown and when it began to
 * close, drive its fade and rise. Rendering keeps no state of its own and asks for another frame
 * as long as either movement is unfinished. Clicks go back through the entity, which changes the
 * status that the next render reads.
 */
#include "workspace/servers/install_toast.h"

#include <algorithm>
#include <cmath>

#include "settings/fonts.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/kit.h"

namespace workspace::servers {

namespace {

using servers::Installs;
using servers::InstallStatus;
using Kind = InstallStatus::Kind;
using gui::px;
using gui::rems;
using gui::rgb;

constexpr gui::Duration kEnter = gui::milliseconds(170);
constexpr gui::Duration kExit = gui::milliseconds(130);

// Progress from 0 to 1 that starts fast and settles slowly. Half way through, t is 0.5 and the
// result is 1 - 0.5^5, about 0.97. The clamp keeps it at 1 after the duration has passed, and at 0
// if `now` is before `start`.
float eased_out(gui::Instant start, gui::Duration d, gui::Instant now) {
  const float t = std::clamp(
      std::chrono::duration<float>(now - start) / std::chrono::duration<float>(d), 0.0f, 1.0f);
  return 1 - std::pow(1 - t, 5.0f);
}

gui::AnyElement dot(uint32_t color) {
  return gui::AnyElement(gui::div().flex_none().size(rems(0.4375f)).rounded_full().bg(rgb(color)));
}

// What the card says for one status. A part that is absent is left out of the card, together with
// its space, so a status without buttons has no button row.
struct Texts {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> command;
  std::optional<std::pair<std::string, std::string>> buttons;
};

Texts texts_of(const servers::InstallToast& toast) {
  const std::string name = toast.offer.display_name();
  const bool server = std::holds_alternative<servers::InstallOffer::Server>(toast.offer.value);
  // A server is "installed", whereas a formatter is "set up"; both end states below share this
  // title.
  const std::string done = server ? name + " installed" : name + " is set up";
  switch (toast.status.kind) {
    case Kind::Offered: {
      auto [title, body, confirm] = servers::install_prompt_text(toast.offer);
      return {title, body, toast.offer.command().value_or(""), std::pair{"Not now", confirm}};
    }
    case Kind::Installing: {
      // The note depends on the command, not on the kind of offer: anything but a cargo build
      // shows the title alone.
      const auto command = toast.offer.command().value_or("");
      std::optional<std::string> note;
      if (command.starts_with("cargo install"))
        note = "This builds it from source, which takes a minute or two.";
      return {"Installing " + name + "…", note, std::nullopt, std::nullopt};
    }
    case Kind::Installed:
      return {done, std::nullopt, std::nullopt, std::nullopt};
    case Kind::AskFormatOnSave:
      return {done, "The file is formatted. Format files every time you save them?", std::nullopt,
              std::pair{"No thanks", "Format on save"}};
    case Kind::Failed:
      return {"Couldn't install " + name, toast.status.text, std::nullopt,
              std::pair{"Dismiss", "Retry"}};
  }
  return {};
}

// Both handlers capture the entity rather than the toast, so they act on the status at the time of
// the click, which may differ from the one drawn.
gui::Div buttons(const gui::Entity<Installs>& installs,
                 const std::pair<std::string, std::string>& labels) {
  auto dismiss = faint_button("server-install-dismiss", labels.first, ui::theme::text_dim)
                     .on_click([installs](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       installs.update(app, [](Installs& i, auto& cx) { i.dismiss_install(cx); });
                     });
  auto confirm = child_button("server-install-confirm", labels.second)
                     .bg(rgb(ui::theme::primary))
                     .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::primary_hover)); })
                     .text_color(rgb(ui::theme::text))
                     .on_click([installs](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                       installs.update(app, [&](Installs& i, auto& cx) {
                         // The toast can be gone between the drawing of the card and the click, in
                         // which case there is nothing to confirm.
                         if (!i.install_toast) return;
                         // One button serves three statuses. Under AskFormatOnSave it accepts the
                         // setting; under Offered and Failed it starts the installation, so
                         // "Retry" takes the same path as the first attempt.
                         if (i.install_toast->status.kind == Kind::AskFormatOnSave) {
                           settings::WindowTarget target(w);
                           i.accept_format_on_save(target, cx);
                         } else {
                           i.start_install(cx);
                         }
                       });
                     });
  return gui::div()
      .flex()
      .flex_row()
      .justify_end()
      .gap(rems(0.375f))
      .child(std::move(dismiss))
      .child(std::move(confirm));
}

}  // namespace

std::optional<gui::AnyElement> render(const gui::Entity<Installs>& installs,
                                      const gui::Entity<servers::BusyDot>& busy,
                                      gui::Window& window, gui::App& app) {
  const auto& toast = installs.read(app).install_toast;
  if (!toast) return std::nullopt;
  const gui::Instant now = app.now();
  // What is left of the card on its way out: 1 while it isn't closing, then down to 0 over
  // `kExit`. It falls steeply, to about 0.03 after 65 of the 130 ms.
  const float x = toast->closing_since ? 1 - eased_out(*toast->closing_since, kExit, now) : 1;
  if (x <= 0) return std::nullopt;
  const float a = eased_out(toast->shown_at, kEnter, now);
  // Frames are requested only while something moves; a card at rest causes no repainting of its
  // own.
  if (a < 1 || x < 1) window.request_animation_frame();
  // Taking the smaller value lets a toast that is closed during its entrance fade from where it is
  // instead of jumping to full opacity first.
  const float e = std::min(a, x);
  const Texts t = texts_of(*toast);

  gui::Div header = gui::div().flex().flex_row().items_center().gap(rems(0.4375f));
  switch (toast->status.kind) {
    case Kind::Offered:
      break;
    case Kind::Installing:
      header.child(busy);
      break;
    case Kind::Failed:
      header.child(dot(ui::theme::failed));
      break;
    default:
      header.child(dot(ui::theme::success));
  }
  // The zero basis and zero minimum width let the title shrink below its natural width, which is
  // what allows a long name to be truncated beside the mark.
  header.child(gui::div()
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(px(0))
                   .min_w(px(0))
                   .overflow_hidden()
                   .truncate()
                   .text_size(rems(0.78125f))
                   .font_weight(ui::theme::weight_medium)
                   .text_color(rgb(ui::theme::text))
                   .child(gui::text(gui::SharedString(t.title))));
  gui::Div card = ui::popup::surface(8)
                      .id("server-install-toast")
                      .w(rems(18.75f))
                      .p(rems(0.75f))
                      .flex()
                      .flex_col()
                      .gap(rems(0.5f))
                      .occlude()
                      .child(std::move(header));
  // The command box is a child of the body, so a command shows only in a status that also has a
  // body text.
  if (t.body) {
    gui::Div body = gui::div()
                        .flex()
                        .flex_col()
                        .gap(rems(0.375f))
                        .text_size(rems(0.71875f))
                        .line_height(rems(1.0625f))
                        .text_color(rgb(toast->status.kind == Kind::Failed ? ui::theme::error_text
                                                                           : ui::theme::muted))
                        .child(gui::text(gui::SharedString(*t.body)));
    if (t.command)
      body.child(gui::div()
                     .px(rems(0.375f))
                     .py(rems(0.25f))
                     .rounded(rems(0.3125f))
                     .bg(rgb(ui::theme::inset))
                     .font_family(settings::code_font())
                     .text_size(rems(0.6875f))
                     .text_color(rgb(ui::theme::text_dim))
                     .child(gui::text(gui::SharedString(*t.command))));
    card.child(std::move(body));
  }
  if (t.buttons) card.child(buttons(installs, *t.buttons));
  // `e` drives both opacity and position. The bottom offset goes from 34/16 = 2.125 rem at 0 to
  // 40/16 = 2.5 rem at 1, so the card rises by 0.375 rem as it appears and sinks by as much as it
  // leaves.
  return gui::AnyElement(gui::div()
                             .absolute()
                             .right(rems(0.875f))
                             .bottom(rems((40 - 6 * (1 - e)) / 16))
                             .opacity(e)
                             .child(std::move(card)));
}

}  // namespace workspace::servers
