// The composer menu over the model pill: the model, thinking and access rows, and beside
// them the open submenu (the model list with its search, or the thinking or permission
// options).
#include <span>

#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/view_kit.h"
#include "workspace/kit.h"

namespace workspace::assistant {

using gui::px;
using gui::rems;
using gui::rgb;

// Reads the settings afresh on each call, so a choice made in a submenu shows in these rows at the
// next draw. Two probes store the boxes of the menu and the submenu after layout; the
// outside-press handler and the choice of side read them later, and so work with boxes from a
// frame already laid out.
gui::AnyElement AssistantPanel::render_model_menu(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const ai::AiConfig config = ai::AiConfig::current(app);
  const std::string& model_id = config.chat_model_id();
  const bool ask = config.access == ai::ToolAccess::Ask;
  struct SectionRow {
    const char* id;
    ui::icon::IconName glyph;
    std::uint32_t color;
    const char* label;
    std::string value;
  };
  // The position in this table is the submenu's number: 0 is the model list, 1 the thinking
  // options, 2 the access options. `open_submenu`, the offsets below and the calls that build the
  // submenu all rely on it, so a new or moved row means changing them too.
  const SectionRow sections[] = {
      {"model-row", ui::icon::IconName::bot, ui::theme::text_secondary, "Model",
       std::string(short_model_name(model_id))},
      {"thinking-row", ui::icon::IconName::brain,
       config.thinking == ai::ThinkingLevel::Off ? ui::theme::muted : ui::theme::accent, "Thinking",
       std::string(thinking_word(config.thinking))},
      {"access-row", ask ? ui::icon::IconName::shield : ui::icon::IconName::zap,
       ask ? ui::theme::success : ui::theme::warning, "Access", ask ? "Ask first" : "Full access"},
  };
  gui::Div menu = ui::popup::surface(14)
                      .id("model-menu")
                      .relative()
                      .w(rems(15.625f))
                      .p(rems(0.375f))
                      .flex()
                      .flex_col()
                      .gap(rems(0.0625f))
                      .text_size(rems(0.78125f));
  // The callback captures a copy of the handle and writes through it, so the panel's member sees
  // the new box without the callback holding the panel.
  menu.child(probe([bounds = menu_bounds](gui::Bounds b, gui::Window&) { *bounds = b; }));
  menu.on_mouse_down_out(
      cx.listener([](AssistantPanel& p, const gui::MouseDownEvent& e, gui::Window& w, Cx& cx) {
        // The submenu hangs beside the menu, outside its box, so a press there counts as outside.
        // Without this return the menu would close on the press, before the click that picks an
        // option. `open_submenu` is tested first because the stored box may belong to a submenu
        // that has since closed.
        if (p.open_submenu && p.submenu_bounds->contains(e.position)) return;
        // A press on the model pill leaves the menu as it is; what happens next is up to the
        // pill's own handler.
        if (std::optional<gui::Bounds> pill = w.element_bounds("model-pill");
            pill && pill->contains(e.position)) {
          return;
        }
        p.close_menu(cx);
      }));
  // The bound must equal the number of entries in `sections`.
  for (uint8_t i = 0; i < 3; ++i) {
    const SectionRow& s = sections[i];
    gui::Div row = menu_item(s.id);
    if (open_submenu == i) row.bg(ui::theme::wash);
    // Entering a row opens its submenu, while leaving one does nothing, so the submenu stays open
    // as the pointer travels across to it. The model list also takes the keyboard focus, so typing
    // goes to its search field.
    row.on_hover(cx.listener([i](AssistantPanel& p, const bool& hovered, gui::Window& w, Cx& cx) {
      if (!hovered) return;
      p.set_submenu(i, cx);
      if (i == 0) w.focus(p.model_search.read(cx.app()).focus_handle());
    }));
    row.on_click(
        cx.listener([i](AssistantPanel& p, const gui::ClickEvent&, gui::Window& w, Cx& cx) {
          // A click on the row whose submenu is open closes it; on another row it opens that
          // row's. The focus test reads the state after `set_submenu`, so closing the model list
          // does not pull the focus into its search field.
          p.set_submenu(p.open_submenu == i ? std::nullopt : std::optional<uint8_t>(i), cx);
          if (p.open_submenu == 0) w.focus(p.model_search.read(cx.app()).focus_handle());
        }));
    row.child(ui::icon::icon(s.glyph, 0.8125f, ui::uikit::opaque(s.color)))
        .child(gui::div()
                   .flex_none()
                   .text_color(rgb(ui::theme::text))
                   .child(gui::SharedString(s.label)))
        .child(gui::div()
                   .flex_1()
                   .min_w(px(0))
                   .flex()
                   .justify_end()
                   .text_color(rgb(ui::theme::muted))
                   .child(one_line(s.value, 1.875f).text_right()))
        .child(ui::icon::icon(ui::icon::IconName::chevron_right, 0.625f,
                              ui::uikit::opaque(ui::theme::muted)));
    menu.child(std::move(row));
  }
  if (open_submenu) {
    const uint8_t s = *open_submenu;
    // Lines the submenu's bottom edge up with its row, counted from the menu's bottom. The last
    // row starts at the 0.375 rem padding, and each row above adds 1.9375 rem (the 1.875 rem line
    // of the value plus the 0.0625 rem gap): 0.375, 2.3125, 4.25. A change to padding, gap or row
    // height has to be carried over here.
    const float bottom = s == 2 ? 0.375f : s == 1 ? 2.3125f : 4.25f;
    const float zoom = window.rem_size() / 16;
    gui::Div holder = ui::popup::beside().bottom(rems(bottom));
    // Opens to the left when the widest submenu fits there, else to the right. 330 px is the model
    // list's 20.625 rem at 16 px per rem, and 16 px more are kept for the margin. At a rem of 16
    // px the menu's left edge must lie beyond 346 px, at 20 px beyond 428.5 px. The narrower
    // option lists use the same limit, so all submenus open on the same side.
    if (zoom * 330 + 16 < menu_bounds->left()) {
      holder.right(gui::relative(1)).mr(rems(0.375f));
    } else {
      holder.left(gui::relative(1)).ml(rems(0.375f));
    }
    holder.child(probe([bounds = submenu_bounds](gui::Bounds b, gui::Window&) { *bounds = b; }));
    // The id carries the submenu's number, so moving from one row to another gives the new submenu
    // an entrance of its own.
    holder.child(
        ui::motion::animate_in(gui::ElementId("submenu-" + std::to_string(s)), 0,
                               s == 0 ? render_model_list(cx) : render_option_list(s, cx)));
    menu.child(std::move(holder));
  }
  // Anchoring the bottom right corner makes the menu grow up and to the left from this point. The
  // 1 rem of bottom padding keeps it clear of what lies below, and `occlude` covers that gap as
  // well, so the pointer does not reach the elements behind it.
  return gui::div().absolute().top(px(0)).right(px(0)).child(
      gui::deferred(gui::anchored()
                        .anchor(gui::Corner::BottomRight)
                        .child(gui::div().occlude().pb(rems(1)).child(
                            ui::motion::animate_in("model-menu-enter", 6, std::move(menu)))))
          .priority(4));
}

gui::AnyElement AssistantPanel::render_model_list(Cx& cx) {
  gui::App& app = cx.app();
  // A copy: the settings are handed out by value, so a reference would dangle.
  const std::string current = ai::AiConfig::current(app).chat_model_id();
  gui::Div list = gui::div()
                      .id("model-list")
                      .max_h(rems(18.75f))
                      .overflow_y_scroll()
                      .p(rems(0.375f))
                      .flex()
                      .flex_col()
                      .gap(rems(0.0625f));
  // The status line and the rows do not exclude each other: whatever `filtered_models` returns
  // while the list is loading or has failed is drawn under the status. "No models match" also
  // stands for a loaded list that is empty.
  std::vector<ai::client::ModelInfo> shown = filtered_models(app);
  std::optional<std::string> status;
  if (std::holds_alternative<ModelList::NotLoaded>(models.state) ||
      std::holds_alternative<ModelList::Loading>(models.state)) {
    status = "Loading models…";
  } else if (const auto* failed = std::get_if<ModelList::Failed>(&models.state)) {
    status = failed->error;
  } else if (shown.empty()) {
    status = "No models match";
  }
  if (status) {
    list.child(gui::div()
                   .h(rems(2.5f))
                   .px(rems(0.625f))
                   .flex()
                   .items_center()
                   .text_size(rems(0.75f))
                   .text_color(rgb(ui::theme::muted))
                   .child(gui::SharedString(*status)));
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const ai::client::ModelInfo& m = shown[i];
    // Drops a vendor prefix from the name and takes the vendor from the id instead: "Acme: Nova 2"
    // with the id "acme/nova-2" gives "Nova 2" and "acme". Without ": " the name stays whole;
    // without "/" the vendor is empty.
    const size_t colon = m.name.find(": ");
    std::string name = colon == std::string::npos ? m.name : m.name.substr(colon + 2);
    const size_t slash = m.id.find('/');
    std::string vendor = slash == std::string::npos ? "" : m.id.substr(0, slash);
    gui::Div row = menu_item(gui::ElementId("model", static_cast<int64_t>(i)));
    if (m.id == current) row.bg(ui::theme::wash);
    // The handler owns a copy of the id, because `shown` is gone by the time of the click.
    row.on_click(cx.listener([id = m.id](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                         Cx& cx) { p.choose_model(id, cx); }));
    // The box is added to unselected rows too, so the text has the same width in each row whether
    // or not it holds the check.
    gui::Div check = gui::div().w(rems(0.75f)).flex_none();
    if (m.id == current)
      check.child(
          ui::icon::icon(ui::icon::IconName::check, 0.75f, ui::uikit::opaque(ui::theme::accent)));
    row.child(gui::div()
                  .flex_1()
                  .min_w(px(0))
                  .flex()
                  .flex_row()
                  .items_baseline()
                  .gap(rems(0.375f))
                  // The name shrinks to its own width, so vendor and price follow it.
                  .child(shrinking_text(std::move(name)).text_color(rgb(ui::theme::text)))
                  .child(gui::div()
                             .flex_none()
                             .text_size(rems(0.6875f))
                             .text_color(rgb(ui::theme::muted))
                             .child(gui::SharedString(vendor)))
                  .child(gui::div()
                             .flex_none()
                             .text_size(rems(0.6875f))
                             .text_color(rgb(ui::theme::muted))
                             .child(gui::SharedString(model_price_label(m.prompt_price)))))
        .child(std::move(check));
    list.child(std::move(row));
  }
  // The search header sits outside the scrolling list, so it stays in place while the models
  // scroll under it.
  return ui::popup::surface(14)
      .id("model-list-menu")
      .w(rems(20.625f))
      .flex()
      .flex_col()
      .text_size(rems(0.78125f))
      .child(ui::popup::search_header(
          2.5f, 0.875f,
          gui::div().flex_1().min_w(px(0)).child(gui::ViewElement(gui::AnyView(model_search)))))
      .child(std::move(list));
}

// Serves two submenus: 1 is the thinking list and any other number the access list. Both draw from
// a static table whose index doubles as the numeric value of the setting.
gui::AnyElement AssistantPanel::render_option_list(uint8_t submenu, Cx& cx) {
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  struct Option {
    const char* label;
    const char* description;
    ui::icon::IconName glyph;
    std::uint32_t color;
  };
  // The order must follow the values of `ai::ThinkingLevel`: the index is compared with the
  // current level and cast back to a level on a click. An entry out of place would tick one level
  // and set another.
  static const Option kThinking[] = {
      {"Auto", "The model's own default", ui::icon::IconName::brain, ui::theme::accent},
      {"Off", "Answer straight away, when the model allows it", ui::icon::IconName::brain,
       ui::theme::muted},
      {"Minimal", "A quick sanity check before answering", ui::icon::IconName::brain,
       ui::theme::accent},
      {"Low", "Light reasoning; fast and cheap", ui::icon::IconName::brain, ui::theme::accent},
      {"Medium", "Balanced reasoning for most tasks", ui::icon::IconName::brain, ui::theme::accent},
      {"High", "Deep reasoning for hard problems; slower", ui::icon::IconName::brain,
       ui::theme::accent},
  };
  // Bound in the same way to the order of `ai::ToolAccess`.
  static const Option kAccess[] = {
      {"Ask first", kAskFirstMeaning, ui::icon::IconName::shield, ui::theme::success},
      {"Full access", kFullAccessMeaning, ui::icon::IconName::zap, ui::theme::warning},
  };
  const bool thinking = submenu == 1;
  const std::span<const Option> options =
      thinking ? std::span<const Option>(kThinking) : std::span<const Option>(kAccess);
  const size_t chosen =
      thinking ? static_cast<size_t>(config.thinking) : static_cast<size_t>(config.access);
  // Used both as the menu's id and as the base of its row ids, which keeps the rows of the two
  // lists apart.
  const char* name = thinking ? "thinking-menu" : "access-menu";
  gui::Div menu = ui::popup::surface(14)
                      .id(name)
                      .w(rems(16.875f))
                      .p(rems(0.375f))
                      .flex()
                      .flex_col()
                      .gap(rems(0.0625f))
                      .text_size(rems(0.78125f))
                      .child(gui::div()
                                 .pt(rems(0.25f))
                                 .px(rems(0.625f))
                                 .pb(rems(0.375f))
                                 .text_size(rems(0.65625f))
                                 .font_weight(ui::theme::weight_medium)
                                 .text_color(rgb(ui::theme::muted))
                                 .child(gui::SharedString(thinking ? "Thinking" : "Permissions")));
  for (size_t i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    // Replaces the fixed height of a menu row with one that follows the content, since a
    // description may wrap. Items then align to the top, and the small top paddings on icon and
    // check bring them level with the label.
    gui::Div row = menu_item(gui::ElementId(name, static_cast<int64_t>(i)))
                       .h(gui::auto_length())
                       .py(rems(0.4375f))
                       .items_start();
    if (i == chosen) row.bg(ui::theme::wash);
    // Captures plain values, as `options` and `o` belong to this call. The casts undo the one that
    // produced `chosen`.
    row.on_click(
        cx.listener([thinking, i](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
          if (thinking) {
            p.set_thinking(static_cast<ai::ThinkingLevel>(i), cx);
          } else {
            p.set_access(static_cast<ai::ToolAccess>(i), cx);
          }
        }));
    gui::Div check = gui::div().w(rems(0.75f)).pt(rems(0.1875f)).flex_none();
    if (i == chosen)
      check.child(
          ui::icon::icon(ui::icon::IconName::check, 0.75f, ui::uikit::opaque(ui::theme::accent)));
    row.child(gui::div()
                  .pt(rems(0.125f))
                  .flex_none()
                  .child(ui::icon::icon(o.glyph, 0.8125f, ui::uikit::opaque(o.color))))
        .child(
            gui::div()
                .flex_1()
                .min_w(px(0))
                .flex()
                .flex_col()
                .gap(rems(0.0625f))
                .child(
                    gui::div().text_color(rgb(ui::theme::text)).child(gui::SharedString(o.label)))
                .child(gui::div()
                           .text_size(rems(0.6875f))
                           .line_height(rems(0.9375f))
                           .text_color(rgb(ui::theme::muted))
                           .child(gui::SharedString(o.description))))
        .child(std::move(check));
    menu.child(std::move(row));
  }
  return std::move(menu);
}

}  // namespace workspace::assistant
