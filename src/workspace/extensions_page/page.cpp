/*
 * Draws the extensions page from the model's state and the list of installed extensions, from top
 * to bottom: header, input with status line, icon themes, installed extensions and catalogue.
 * Drawing only reads; changes happen later, in click handlers. Most of those go through one helper
 * that reaches the model by a weak handle, while the theme choice writes to the settings directly.
 * Installed extensions and catalogue entries share one card layout and differ in the text and the
 * actions they pass to it.
 */
#include "workspace/extensions_page/page.h"

#include <utility>

#include "settings/settings.h"
#include "settings/update.h"
#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/uikit.h"
#include "workspace/extensions_page/model.h"
#include "workspace/extensions_page/state.h"

namespace workspace::extensions_page {

namespace {

using gui::rems;
using gui::rgb;
using Model = ExtensionsModel;
using Extension = std::shared_ptr<const extensions::InstalledExtension>;

// What a click does to the page's model, run in an update of the model.
using ModelChange = std::function<void(Model&, gui::Window&, gui::Context<Model>&)>;

// Wraps a change so that it can serve as a click handler. The handler holds only a weak handle, so
// an element that is still drawn doesn't keep the model alive, and a click after the model is gone
// changes nothing.
gui::Div::ClickFn change_model(const gui::Entity<Model>& model, ModelChange change) {
  return [weak = model.downgrade(), change = std::move(change)](const gui::ClickEvent&,
                                                                gui::Window& w, gui::App& app) {
    weak.update(app, [&](Model& m, gui::Context<Model>& cx) { change(m, w, cx); });
  };
}

// The small print of the page: hints, status texts and empty states. It returns a plain element,
// so a caller can restyle it, as header() does with a larger size.
gui::Div note(std::string text, std::uint32_t colour = ui::theme::muted) {
  return gui::div()
      .text_size(rems(0.71875f))
      .line_height(rems(1.0625f))
      .text_color(rgb(colour))
      .child(std::move(text));
}

gui::Div heading(std::string_view text) {
  return gui::div()
      .text_size(rems(0.6875f))
      .font_weight(ui::theme::weight_medium)
      .text_color(rgb(ui::theme::placeholder))
      .child(gui::SharedString(text));
}

gui::Div section(std::string_view title) {
  return gui::div().flex().flex_col().gap(rems(0.5f)).child(heading(title));
}

// A small clickable text in `colour`; the page's Update, Remove, Install and Retry.
gui::Div text_action(gui::ElementId id, std::string_view label, std::uint32_t colour) {
  // Gives the look and the id but no action; the caller attaches its own click handler. The id has
  // to differ between cards, which is why callers pass a name together with an index.
  return gui::div()
      .id(std::move(id))
      .flex_none()
      .flex()
      .items_center()
      .h(rems(1.625f))
      .px(rems(0.5f))
      .rounded(rems(0.375f))
      .text_size(rems(0.75f))
      .text_color(rgb(colour))
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash); })
      .child(gui::SharedString(label));
}

// An icon theme choice; the selected one in the accent colour.
gui::Div pill(gui::ElementId id, std::string label, bool selected) {
  gui::Div el = gui::div()
                    .id(std::move(id))
                    .flex()
                    .items_center()
                    .h(rems(1.625f))
                    .px(rems(0.625f))
                    .rounded(rems(0.5f))
                    .border(gui::px(1))
                    .text_size(rems(0.75f))
                    .cursor_pointer()
                    .child(std::move(label));
  // Both branches set the border colour, so the one-pixel border declared above is there either
  // way and a pill keeps its size when the selection moves. Only an unselected pill reacts to the
  // pointer.
  if (selected)
    return std::move(el)
        .bg(rgb(ui::theme::accent).with_alpha(0.16f))
        .border_color(rgb(ui::theme::accent).with_alpha(0.45f))
        .text_color(rgb(ui::theme::text));
  return std::move(el)
      .border_color(ui::theme::wash)
      .text_color(rgb(ui::theme::text_dim))
      .hover([](gui::StyleRefinement& s) {
        s.bg(ui::theme::wash);
        s.text_color(rgb(ui::theme::text));
      });
}

gui::Div badge(std::string_view text) {
  return gui::div()
      .flex()
      .items_center()
      .h(rems(1.125f))
      .px(rems(0.375f))
      .rounded(rems(0.3125f))
      .bg(ui::theme::wash)
      .text_size(rems(0.65625f))
      .text_color(rgb(ui::theme::text_dim))
      .child(gui::SharedString(text));
}

// What a card shows in its text column.
struct CardText {
  // The fields are filled by position in installed_card and catalog_card, so a change of their
  // order has to be made there too.
  std::string name;
  // Left empty by catalogue cards, as an entry carries no version; card() then draws no element
  // for it.
  std::string version;
  std::string description;
  // The last, muted line of a card: who made the extension and where it comes from.
  std::string detail;
  // Set for an installed extension that brings icons; catalogue cards pass false because an entry
  // doesn't say.
  bool icons_badge = false;
};

// Lays out a text column that takes the free width beside actions that keep their own. The actions
// may be an empty element, as for a catalogue entry that can't be installed.
gui::Div card(CardText text, gui::Div actions) {
  gui::Div title = gui::div()
                       .flex()
                       .items_center()
                       .gap(rems(0.4375f))
                       .child(gui::div()
                                  .text_size(rems(0.8125f))
                                  .font_weight(ui::theme::weight_medium)
                                  .text_color(rgb(ui::theme::text))
                                  .child(std::move(text.name)));
  if (!text.version.empty())
    title.child(gui::div()
                    .text_size(rems(0.6875f))
                    .text_color(rgb(ui::theme::muted))
                    .child(std::move(text.version)));
  if (text.icons_badge) title.child(badge("Icons"));
  // The zero minimum width lets the column become narrower than its longest line; without it a
  // long path would push the actions aside instead of being truncated.
  gui::Div column = gui::div()
                        .flex_1()
                        .min_w(rems(0))
                        .flex()
                        .flex_col()
                        .gap(rems(0.1875f))
                        .child(std::move(title));
  if (!text.description.empty())
    column.child(gui::div()
                     .text_size(rems(0.75f))
                     .line_height(rems(1.0625f))
                     .text_color(rgb(ui::theme::text_dim))
                     .child(std::move(text.description)));
  // Added without a test for empty text, unlike version and description, and cut to one line
  // because it may hold a long folder path.
  column.child(gui::div()
                   .text_size(rems(0.6875f))
                   .text_color(rgb(ui::theme::muted))
                   .truncate()
                   .child(std::move(text.detail)));
  return gui::div()
      .flex()
      .items_center()
      .gap(rems(0.75f))
      .py(rems(0.75f))
      .px(rems(0.875f))
      .rounded(rems(0.625f))
      .border(gui::px(1))
      .border_color(ui::theme::wash)
      .child(std::move(column))
      .child(std::move(actions).flex_none().flex().items_center().gap(rems(0.375f)));
}

std::string join(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) {
    // The separator goes in front of a part once there is text before it, so "a" and "b" joined by
    // ", " give "a, b", one part gives itself and no parts give an empty string.
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

gui::Div header() {
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.25f))
      .child(gui::div()
                 .text_size(rems(1.125f))
                 .font_weight(ui::theme::weight_medium)
                 .text_color(rgb(ui::theme::text))
                 .child(gui::SharedString("Extensions")))
      .child(note("Icon packs and more, installed from GitHub and loaded from disk. Nothing "
                  "is built in, so removing one leaves no trace.",
                  ui::theme::text_dim)
                 .text_size(rems(0.78125f))
                 .line_height(rems(1.125f)));
}

// Turns the status into one line whose colour tells how things went. A line is returned in each
// state, so the section always has the same two children.
gui::Div status_line(const InstallStatus& status) {
  switch (status.kind) {
    case InstallStatus::Kind::Idle: {
      // Before anything was started the line tells where extensions go; when there is no such
      // folder the text is empty.
      const auto dir = extensions::extensions_dir();
      return note(dir ? "Installs into " + dir->string() : std::string());
    }
    case InstallStatus::Kind::Running:
      return note(status.text);
    case InstallStatus::Kind::Done:
      return note(status.text, ui::theme::success);
    case InstallStatus::Kind::Failed:
      return note(status.text, ui::theme::error_text);
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return note({});
}

// The input belongs to the page's state and is drawn here by its handle, while the status comes
// from the model. Running changes the button's label and opacity; the click handler stays
// attached.
gui::Div add_section(const ExtensionsPageState& page, const gui::Entity<Model>& model,
                     gui::App& app) {
  const InstallStatus& status = model.read(app).install_status;
  const bool running = status.kind == InstallStatus::Kind::Running;
  const auto input = page.source_input;
  gui::Div box = gui::div()
                     .flex_1()
                     .min_w(rems(0))
                     .h(rems(2.125f))
                     .px(rems(0.625f))
                     .flex()
                     .items_center()
                     .gap(rems(0.5f))
                     .rounded(rems(0.5f))
                     .border(gui::px(1))
                     .border_color(rgb(ui::theme::input_border))
                     .text_size(rems(0.78125f))
                     .child(ui::icon::icon(ui::icon::IconName::git_branch, 0.8125f,
                                           ui::uikit::opaque(ui::theme::muted))
                                .flex_none())
                     .child(gui::div().flex_1().min_w(rems(0)).child(input));
  gui::Div button =
      gui::div()
          .id("install-extension")
          .flex_none()
          .flex()
          .items_center()
          .h(rems(2.125f))
          .px(rems(0.875f))
          .rounded(rems(0.5f))
          .bg(rgb(ui::theme::primary))
          .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::primary_hover)); })
          .text_size(rems(0.78125f))
          .font_weight(ui::theme::weight_medium)
          .text_color(rgb(ui::theme::text))
          .cursor_pointer()
          .opacity(running ? 0.6f : 1.0f)
          .child(gui::SharedString(running ? "Installing\u2026" : "Install"))
          .on_click(change_model(model, [input](Model& m, gui::Window&, gui::Context<Model>& cx) {
            // The text is read when the click happens, not when the page is drawn, so the handler
            // submits what the input holds at that moment. Only the handle of the input is
            // captured.
            m.submit_extension_input(input.read(cx.app()).text().view(), cx);
          }));
  return gui::div()
      .flex()
      .flex_col()
      .gap(rems(0.5f))
      .child(gui::div()
                 .flex()
                 .items_center()
                 .gap(rems(0.5f))
                 .child(std::move(box))
                 .child(std::move(button)))
      .child(status_line(status));
}

// An empty id stands for the built-in icons. The handler owns its copy of the id, so it doesn't
// depend on the installed list it was made from.
gui::Div::ClickFn choose_theme(std::optional<gui::SharedString> id) {
  return [id = std::move(id)](const gui::ClickEvent&, gui::Window& w, gui::App&) {
    // Adapts the window for the settings call; a local is enough here because it is used only
    // within this click.
    settings::WindowTarget target(w);
    settings::set_icon_theme(target, id, true);
  };
}

gui::Div theme_section(const extensions::InstalledList& installed) {
  const auto current = settings::current().icon_theme;
  gui::Div pills = gui::div().flex().flex_wrap().gap(rems(0.3125f));
  // Selected only when no theme is set. If the setting names a pack that isn't in the list,
  // neither this pill nor another one is marked.
  pills.child(
      pill("icon-theme-builtin", "Built-in", !current).on_click(choose_theme(std::nullopt)));
  // Counts only the extensions that have icons, not all of them. It numbers the pills' ids and,
  // when still 0 after the loop, shows that there is no pack to choose.
  int64_t index = 0;
  for (const Extension& e : installed) {
    if (!e->icons) continue;
    const bool selected = current && current->view() == e->manifest.id;
    pills.child(pill(gui::ElementId("icon-theme", index++), e->manifest.name, selected)
                    .on_click(choose_theme(gui::SharedString(e->manifest.id))));
  }
  gui::Div out = section("Icon theme").child(std::move(pills));
  if (index == 0) out.child(note("Install an icon pack to choose it here."));
  return out;
}

gui::Div installed_card(const Extension& e, int64_t index, const gui::Entity<Model>& model) {
  const extensions::Manifest& m = e->manifest;
  // The source text is preferred and the folder is the fallback. With authors "a" and "b" and the
  // source "owner/repo" the line reads "a, b", a middle dot, then "owner/repo"; without authors it
  // is the source alone.
  std::string detail = e->source ? *e->source : e->dir.string();
  if (!m.authors.empty()) detail = join(m.authors, ", ") + " \u00b7 " + detail;
  gui::Div actions = gui::div();
  // Updating means installing again from the recorded source, so the action is offered only if
  // there is one and it still parses. Remove has no such condition.
  if (e->source) {
    if (auto source = ExtensionSource::parse(*e->source)) {
      actions.child(text_action(gui::ElementId("update-extension", index), "Update",
                                ui::theme::text_secondary)
                        .on_click(change_model(model, [source = *source](Model& md, gui::Window&,
                                                                         gui::Context<Model>& cx) {
                          md.install_extension(source, cx);
                        })));
    }
  }
  // The handler captures the shared pointer, not a reference, so the extension's data stays valid
  // through the reload that follows the removal, even if the list no longer holds it.
  actions.child(
      text_action(gui::ElementId("remove-extension", index), "Remove", ui::theme::error)
          .on_click(change_model(model, [e](Model& md, gui::Window& w, gui::Context<Model>& cx) {
            // The model takes the settings window by reference, so this adapter has to outlive the
            // call, which it does as a local of the handler.
            settings::WindowTarget target(w);
            md.remove_extension(e, target, cx);
          })));
  return card({m.name, m.version, m.description, std::move(detail), e->icons.has_value()},
              std::move(actions));
}

gui::Div installed_section(const extensions::InstalledList& installed,
                           const gui::Entity<Model>& model) {
  gui::Div out = section("Installed");
  if (installed.empty()) out.child(note("Nothing installed yet."));
  // The position in the list makes the ids of the Update and Remove actions distinct from card to
  // card.
  int64_t index = 0;
  for (const Extension& e : installed) out.child(installed_card(e, index++, model));
  return out;
}

// Compares ids only, not repositories or versions: an extension copied from a local folder also
// marks the catalogue entry with the same id as installed.
bool is_installed(const CatalogEntry& entry, const extensions::InstalledList& installed) {
  for (const Extension& e : installed)
    if (e->manifest.id == entry.id) return true;
  return false;
}

gui::Div catalog_card(const CatalogEntry& entry, int64_t index,
                      const extensions::InstalledList& installed, const gui::Entity<Model>& model) {
  // One of three cases applies: a note if the id is installed, an Install action if the repo text
  // parses as a source, or nothing at all if it doesn't, so that a bad entry is still listed but
  // can't be started.
  gui::Div actions = gui::div();
  if (is_installed(entry, installed)) {
    actions.child(note("Installed"));
  } else if (auto source = ExtensionSource::parse(entry.repo)) {
    actions.child(
        text_action(gui::ElementId("install-catalog", index), "Install", ui::theme::text_secondary)
            .on_click(change_model(
                model, [source = *source](Model& md, gui::Window&, gui::Context<Model>& cx) {
                  md.install_extension(source, cx);
                })));
  }
  // The repo alone if no author is given, otherwise the author, a middle dot and the repo.
  std::string detail = entry.author.empty() ? entry.repo : entry.author + " \u00b7 " + entry.repo;
  return card({entry.name, {}, entry.description, std::move(detail), false}, std::move(actions));
}

gui::Div catalog_section(const CatalogState& catalog, const extensions::InstalledList& installed,
                         const gui::Entity<Model>& model) {
  gui::Div out = section("Catalog");
  // Failure is handled first and returns early with its message and a Retry action that starts a
  // new fetch.
  if (const auto* failed = std::get_if<CatalogState::Failed>(&catalog.value)) {
    return std::move(out).child(
        gui::div()
            .flex()
            .items_center()
            .gap(rems(0.5f))
            .child(note(failed->message))
            .child(text_action("retry-catalog", "Retry", ui::theme::text_secondary)
                       .on_click(
                           change_model(model, [](Model& m, gui::Window&, gui::Context<Model>& cx) {
                             m.load_catalog(cx);
                           }))));
  }
  const auto* loaded = std::get_if<CatalogState::Loaded>(&catalog.value);
  // Covers two states, a fetch that is running and one that hasn't been started yet; both show the
  // same text.
  if (!loaded) return std::move(out).child(note("Loading the catalog\u2026"));
  if (loaded->entries.empty()) return std::move(out).child(note("The catalog is empty."));
  int64_t index = 0;
  for (const CatalogEntry& entry : loaded->entries)
    out.child(catalog_card(entry, index++, installed, model));
  return out;
}

}  // namespace

gui::AnyElement render(const ExtensionsPageState& page, gui::App& app) {
  const gui::Entity<Model>& model = page.model;
  // Taken once per drawing and handed to three sections, so the theme pills, the installed cards
  // and the catalogue's installed marks agree with each other.
  const extensions::InstalledList installed = extensions::installed();
  gui::Div column = gui::div()
                        .w_full()
                        .max_w(rems(45))
                        .mx(gui::Length{})
                        .py(rems(1.75f))
                        .px(rems(2))
                        .flex()
                        .flex_col()
                        .gap(rems(1.5f))
                        .child(header())
                        .child(add_section(page, model, app))
                        .child(theme_section(installed))
                        .child(installed_section(installed, model))
                        .child(catalog_section(model.read(app).catalog, installed, model));
  // The outer element spans the full width and scrolls, while the column inside is limited to 45
  // rems. The zero minimum height lets it shrink below its content; otherwise it would grow with
  // the column and there would be nothing to scroll.
  return gui::div()
      .id("extensions-page")
      .flex_1()
      .min_h(rems(0))
      .w_full()
      .overflow_y_scroll()
      .child(std::move(column));
}

}  // namespace workspace::extensions_page
