// The composer under the chat: the scroll-to-bottom button, the agent's plan card, the
// box with the image chips, the attach buttons, the message input, the model pill with
// its menu (model picker, thinking and permissions) and the send/stop button, and the
// status row (context file, notices, thinking, branch, approval, context used).
#include <cmath>
#include <numbers>
#include <utility>

#include "actions/text_input.h"
#include "ui/file_icons.h"
#include "ui/motion.h"
#include "ui/popup.h"
#include "ui/theme.h"
#include "workspace/assistant/panel.h"
#include "workspace/assistant/view_kit.h"
#include "workspace/kit.h"
#include "workspace/orvane.h"

namespace workspace::assistant {

using gui::px;
using gui::rems;
using gui::rgb;

namespace {

std::string_view thinking_word(ai::ThinkingLevel level) {
  static constexpr std::string_view kWords[] = {"Auto", "Off", "Minimal", "Low", "Medium", "High"};
  return kWords[static_cast<size_t>(level)];
}

// The context dial: a track and an arc from the top, clockwise over `fill` of a turn.
gui::AnyElement context_dial(float fill, std::uint32_t color) {
  return gui::canvas([](gui::Bounds, gui::PaintContext&, gui::App&) { return std::any(); },
                     [fill, color](gui::Bounds b, std::any&, gui::PaintContext& cx, gui::App&) {
                       const float stroke = b.size.width * 0.16f;
                       const float r = (b.size.width - stroke) / 2;
                       const gui::Point c = b.center();
                       auto ring = [&](float share, gui::Hsla colour) {
                         gui::Path path;
                         const int steps = std::max(2, static_cast<int>(share * 48));
                         for (int i = 0; i <= steps; ++i) {
                           float a = 2 * std::numbers::pi_v<float> * share * static_cast<float>(i) /
                                         static_cast<float>(steps) -
                                     std::numbers::pi_v<float> / 2;
                           gui::Point p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
                           if (i == 0) {
                             path.move_to(p);
                           } else {
                             path.line_to(p);
                           }
                         }
                         cx.paint_path(gui::PathPrim{std::move(path), colour, stroke});
                       };
                       ring(1, ui::theme::wash_bright);
                       if (fill > 0) ring(std::min(fill, 1.0f), rgb(color));
                     })
      .size(rems(0.8125f))
      .flex_none();
}

// A status row that runs short takes the room from the branch first, then from its other
// texts alike, each cut with "…"; the icons, the context chip's remove button and the
// context gauge keep their size.
constexpr float kBranchShrink = 50;

// The controls of the composer box, in their one-row order.
struct ComposerControls {
  gui::Div attach_context, attach_image, input, pills, send;
};

// One row of all the controls; or, when `stacked`, the field with the send button beside
// it over a row of the attach buttons and the model pill, for a box too narrow to keep
// the field beside every button.
gui::Div composer_rows(bool stacked, ComposerControls c) {
  auto row = [] { return gui::div().flex().flex_row().gap(rems(0.375f)); };
  gui::Div rows = gui::div().p(rems(0.5625f));
  if (!stacked) {
    return std::move(rows)
        .min_h(rems(3))
        .flex()
        .flex_row()
        .items_end()
        .gap(rems(0.375f))
        .child(std::move(c.attach_context))
        .child(std::move(c.attach_image))
        .child(std::move(c.input))
        .child(std::move(c.pills))
        .child(std::move(c.send));
  }
  // The pill takes what the row leaves it, cut with "…" when that is short.
  c.pills.flex_shrink(1).min_w(px(0)).ml(gui::auto_length());
  return std::move(rows)
      .flex()
      .flex_col()
      .gap(rems(0.375f))
      .child(row().items_end().child(std::move(c.input)).child(std::move(c.send)))
      .child(row()
                 .items_center()
                 .child(std::move(c.attach_context))
                 .child(std::move(c.attach_image))
                 .child(std::move(c.pills)));
}

}  // namespace

gui::AnyElement AssistantPanel::render_composer(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const gui::Instant now = cx.now();
  const ai::AiConfig config = ai::AiConfig::current(app);
  Chat* chat = active();
  const bool running = chat && chat->running();
  const bool waiting = chat && chat->pending_approval.has_value();
  bool live_image = false;
  float strip = 0;
  for (const Attachment& a : attachments) {
    live_image = live_image || !a.removed_at;
    strip = std::max(strip, attachment_visibility(a, now));
  }
  const bool can_send = !composer.read(app).text().empty_text() || live_image;
  const std::string& model_id = config.chat_model_id();
  const ai::client::ModelInfo* info = nullptr;
  if (const auto* loaded = std::get_if<ModelList::Loaded>(&models.state)) {
    for (const auto& m : loaded->models) {
      if (m.id == model_id) {
        info = &m;
        break;
      }
    }
  }
  std::optional<ActiveFile> file = cursor_in_open_file(app);
  std::optional<std::string> branch;
  if (project) {
    if (std::optional<gui::Entity<Orvane>> ws = workspace.upgrade()) {
      for (const Project& p : ws->read(app).projects) {
        if (p.root == project->first) branch = p.branch;
      }
    }
  }

  gui::Div outer = gui::div()
                       .relative()
                       .flex_none()
                       .pt(rems(0.25f))
                       .px(rems(0.625f))
                       .pb(rems(0.375f))
                       .flex()
                       .flex_col()
                       .gap(rems(0.375f));

  // 1. Scroll to bottom.
  if (chat && !chat->entries.empty() && view == PanelView::Chat && !follow_bottom) {
    outer.child(
        gui::div()
            .absolute()
            .top(rems(-2.125f))
            .left(px(0))
            .right(px(0))
            .flex()
            .flex_row()
            .justify_center()
            .child(ui::popup::pill("scroll-to-bottom")
                       .cursor_pointer()
                       .hover([](gui::StyleRefinement& s) {
                         s.bg(ui::theme::floating_pill_hover).text_color(rgb(ui::theme::text));
                       })
                       .child(ui::icon::icon(ui::icon::IconName::arrow_down, 0.75f,
                                             ui::uikit::opaque(ui::theme::text_secondary)))
                       .child(gui::SharedString("Scroll to bottom"))
                       .on_click(cx.listener(
                           [](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
                             p.follow_bottom = true;
                             p.scroll_to_end_pending = true;
                             cx.notify();
                           }))));
  }

  // 2. The plan card.
  if (std::optional<gui::AnyElement> card = render_plan_card(window, cx)) {
    outer.child(std::move(*card));
  }

  // 3. The box.
  gui::Div box = gui::div()
                     .id("composer-box")
                     .relative()
                     .flex()
                     .flex_col()
                     .rounded(rems(1.625f))
                     .border(px(1))
                     .border_color(ui::theme::wash_strong)
                     .bg(ui::theme::wash_soft)
                     .drag_over<gui::ExternalPaths>([](gui::StyleRefinement& s) {
                       s.border_color(rgb(ui::theme::focus)).bg(ui::theme::wash);
                     })
                     .on_drop<gui::ExternalPaths>(cx.listener(
                         [](AssistantPanel& p, const gui::ExternalPaths& paths, gui::Window&,
                            Cx& cx) { p.load_attachments(paths.paths, cx); }));
  // The model pill and the rows read the width; a width that changes how they look
  // draws the frame again.
  box.child(probe([width = composer_width, model_id](gui::Bounds b, gui::Window& w) {
    const float was = std::exchange(*width, b.size.width * 16 / w.rem_size());
    if (composer_is_narrow(was, model_id) != composer_is_narrow(*width, model_id) ||
        composer_stacks(was) != composer_stacks(*width)) {
      w.request_animation_frame();
    }
  }));
  if (strip > 0) {
    if (strip < 1) window.request_animation_frame();
    gui::Div chips = gui::div().flex().flex_row().overflow_hidden();
    for (const Attachment& a : attachments) {
      const float v = attachment_visibility(a, now);
      chips.child(
          gui::div()
              .id(gui::ElementId("attachment", static_cast<int64_t>(a.id)))
              .relative()
              .flex_none()
              .w(px(v * 60))
              .h(px(54))
              .child(gui::div()
                         .id(gui::ElementId("composer-image", static_cast<int64_t>(a.id)))
                         .size(px(54))
                         .rounded(rems(0.5625f))
                         .overflow_hidden()
                         .border(px(1))
                         .border_color(ui::theme::wash_strong)
                         .bg(rgb(ui::theme::inset))
                         .cursor_pointer()
                         .child(gui::img(gui::ImageSource{{}, nullptr, a.image.image})
                                    .size_full()
                                    .object_fit(gui::ObjectFit::Cover))
                         .on_click(cx.listener(
                             [image = a.image](AssistantPanel& p, const gui::ClickEvent&,
                                               gui::Window&, Cx& cx) { p.show_image(image, cx); })))
              .child(gui::div()
                         .id(gui::ElementId("remove-image", static_cast<int64_t>(a.id)))
                         .absolute()
                         .top(px(3))
                         .left(px(54 - 3 - 17))
                         .size(px(17))
                         .rounded_full()
                         .flex()
                         .items_center()
                         .justify_center()
                         .bg(rgb(ui::theme::chip_close))
                         .cursor_pointer()
                         .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::raised_hover)); })
                         .child(ui::icon::icon(ui::icon::IconName::close, 0.5f,
                                               ui::uikit::opaque(ui::theme::text_secondary)))
                         .on_click(cx.listener(
                             [id = a.id](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                         Cx& cx) { p.remove_attachment(id, cx); }))));
    }
    box.child(gui::div()
                  .h(px(strip * 66))
                  .flex_none()
                  .overflow_hidden()
                  .flex()
                  .flex_row()
                  .items_end()
                  .pl(rems(1))
                  .pr(rems(0.625f))
                  .child(std::move(chips)));
  }

  auto control = [](const char* id, ui::icon::IconName glyph, std::uint32_t color) {
    return hover_composer_control(
        gui::div()
            .id(id)
            .size(rems(1.75f))
            .flex_none()
            .flex()
            .items_center()
            .justify_center()
            .rounded_full()
            .cursor_pointer()
            .child(ui::icon::icon(glyph, 0.9375f, ui::uikit::opaque(color))),
        ui::theme::wash);
  };
  const bool attached = file && attaches_context(file->path);
  std::optional<std::string> file_path;
  if (file) file_path = file->path;
  gui::Div attach_context =
      control("attach-context", ui::icon::IconName::paperclip,
              attached ? ui::theme::text_secondary : ui::theme::muted)
          .on_click(cx.listener(
              [file_path](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
                p.toggle_context(file_path);
                cx.notify();
              }));
  gui::Div attach_image =
      control("attach-image", ui::icon::IconName::image, ui::theme::muted)
          .ml(rems(-0.3125f))
          .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                   Cx& cx) { p.pick_attachments(cx); }));
  gui::Div input = gui::div()
                       .id("composer-input")
                       .flex_1()
                       .min_w(px(0))
                       .pb(rems(0.25f))
                       .text_size(rems(0.8125f))
                       .line_height(rems(1.25f))
                       .on_action<::text_input::Up>(
                           cx.listener([](AssistantPanel& p, const ::text_input::Up&, gui::Window&,
                                          Cx& cx) { p.recall_previous(cx); }))
                       .on_action<::text_input::Down>(
                           cx.listener([](AssistantPanel& p, const ::text_input::Down&,
                                          gui::Window&, Cx& cx) { p.recall_next(cx); }))
                       .child(gui::ViewElement(gui::AnyView(composer)));

  // The model pill and its menu.
  std::string pill_label = model_id.empty() ? "Pick a model"
                           : composer_is_narrow(*composer_width, model_id)
                               ? "Model"
                               : std::string(short_model_name(model_id));
  gui::Div pill = gui::div()
                      .id("model-pill")
                      .h(rems(1.75f))
                      .px(rems(0.6875f))
                      .flex()
                      .flex_row()
                      .items_center()
                      .flex_shrink(1)
                      .min_w(px(0))
                      .max_w(rems(13.75f))
                      .rounded_full()
                      .cursor_pointer()
                      .text_size(rems(0.75f))
                      .font_weight(ui::theme::weight_medium)
                      .text_color(rgb(ui::theme::text_secondary))
                      .child(shrinking_text(std::move(pill_label)));
  if (open_menu) {
    pill.bg(ui::theme::wash).text_color(rgb(ui::theme::text));
  } else {
    pill = hover_icon_button(std::move(pill));
  }
  pill.on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
    p.toggle_model_menu(cx);
  }));
  gui::Div pills = gui::div()
                       .relative()
                       .flex_none()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(rems(0.0625f))
                       .max_w(rems(13.75f))
                       .child(std::move(pill));
  if (open_menu) pills.child(render_model_menu(window, cx));

  gui::Div send = gui::div()
                      .id("send")
                      .size(rems(1.75f))
                      .flex_none()
                      .flex()
                      .items_center()
                      .justify_center()
                      .rounded_full()
                      .cursor_pointer();
  if (running) {
    send.bg(rgb(ui::theme::send))
        .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::white)); })
        .child(gui::div().size(rems(0.5625f)).rounded(rems(0.125f)).bg(rgb(ui::theme::editor_bg)));
  } else if (can_send) {
    send.bg(rgb(ui::theme::send))
        .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::white)); })
        .child(ui::icon::icon(ui::icon::IconName::arrow_up, 0.875f,
                              ui::uikit::opaque(ui::theme::editor_bg)));
  } else {
    send.bg(ui::theme::wash)
        .child(ui::icon::icon(ui::icon::IconName::arrow_up, 0.875f,
                              ui::uikit::opaque(ui::theme::muted)));
  }
  send.on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
    if (Chat* c = p.active(); c && c->running()) {
      p.cancel(cx);
    } else {
      p.submit(cx);
    }
  }));
  box.child(composer_rows(composer_stacks(*composer_width),
                          {std::move(attach_context), std::move(attach_image), std::move(input),
                           std::move(pills), std::move(send)}));
  outer.child(std::move(box));

  // 4. The status row.
  gui::Div status = gui::div()
                        .h(rems(1.375f))
                        .px(rems(0.375f))
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(rems(0.25f))
                        .text_size(rems(0.71875f))
                        .text_color(rgb(ui::theme::muted));
  if (attached) {
    std::string name = file->path.substr(file->path.rfind('/') + 1);
    gui::Div chip = gui::div()
                        .id("context-chip")
                        .h(rems(1.375f))
                        .max_w(rems(10.625f))
                        .pl(rems(0.5f))
                        .pr(rems(0.1875f))
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(rems(0.3125f))
                        .flex_shrink(1)
                        .rounded_full()
                        .bg(ui::theme::wash_soft)
                        .text_color(rgb(ui::theme::text_secondary));
    // The padding and the remove button; the icon and the texts add theirs below.
    float fixed = 0.6875f + 1;
    if (std::optional<gui::AnyElement> glyph = ui::file_icons::file_icon(file->path)) {
      chip.child(std::move(*glyph));
      fixed += 1 + 0.3125f;
    }
    chip.child(shrinking_text(std::move(name)));
    fixed += 0.3125f;
    if (file->selected) {
      std::string lines =
          file->first_line == file->last_line
              ? "L" + std::to_string(file->first_line)
              : "L" + std::to_string(file->first_line) + "–" + std::to_string(file->last_line);
      chip.child(
          shrinking_text(std::move(lines)).flex_shrink(0.2f).text_color(rgb(ui::theme::muted)));
      fixed += 0.3125f;
    }
    // The texts give way, never the icon and the remove button.
    chip.min_w(rems(fixed));
    chip.child(gui::div()
                   .id("context-remove")
                   .size(rems(1))
                   .flex_none()
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded_full()
                   .cursor_pointer()
                   .hover([](gui::StyleRefinement& s) { s.bg(ui::theme::wash_strong); })
                   .child(ui::icon::icon(ui::icon::IconName::close, 0.5625f,
                                         ui::uikit::opaque(ui::theme::muted)))
                   .on_click(cx.listener(
                       [](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
                         p.attach_editor_context = false;
                         p.secret_attached.reset();
                         cx.notify();
                       })));
    status.child(std::move(chip));
  }
  auto notice = [](std::string text, std::uint32_t color) {
    return gui::div()
        .flex_shrink(1)
        .min_w(px(0))
        .px(rems(0.375f))
        .text_color(rgb(color))
        .child(shrinking_text(std::move(text)));
  };
  if (attach_error) status.child(notice(*attach_error, ui::theme::error_text));
  if (live_image && info && !info->takes_images) {
    status.child(notice("This model can't see images", ui::theme::warning));
  }
  std::string thinking = config.thinking == ai::ThinkingLevel::Off
                             ? "No thinking"
                             : std::string(thinking_word(config.thinking)) + " thinking";
  status.child(gui::div()
                   .min_w(px(0))
                   .px(rems(0.375f))
                   .text_color(rgb(config.thinking == ai::ThinkingLevel::Auto ? ui::theme::muted
                                                                              : ui::theme::accent))
                   .child(shrinking_text(std::move(thinking))));
  if (config.access == ai::ToolAccess::Full) {
    // Commands and MCP calls run without a card: the row says so for as long as it holds.
    status.child(gui::div()
                     .id("composer-full-access")
                     .flex_none()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.25f))
                     .px(rems(0.375f))
                     .text_color(rgb(ui::theme::warning))
                     .child(ui::icon::icon(ui::icon::IconName::zap, 0.75f,
                                           ui::uikit::opaque(ui::theme::warning)))
                     .child(gui::SharedString("Full access")));
  }
  if (branch) {
    // As wide as the name while the row has room; only a full row cuts it with "…".
    status.child(gui::div()
                     .id("composer-branch")
                     .flex_shrink(kBranchShrink)
                     .min_w(px(0))
                     .overflow_hidden()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.3125f))
                     .px(rems(0.375f))
                     .child(ui::icon::icon(ui::icon::IconName::git_branch, 0.75f,
                                           ui::uikit::opaque(ui::theme::muted)))
                     .child(shrinking_text(*branch)));
  }
  status.child(gui::div().flex_1());
  if (waiting) {
    status.child(shrinking_text("Waiting for approval").text_color(rgb(ui::theme::warning)));
  }
  if (chat && info && chat->context_tokens > 0 && info->context_length > 0) {
    const float fraction = std::min(
        static_cast<float>(chat->context_tokens) / static_cast<float>(info->context_length), 1.0f);
    status.child(gui::div()
                     .id("context-used")
                     .flex_none()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.3125f))
                     .px(rems(0.25f))
                     .child(context_dial(fraction,
                                         fraction >= 0.85f ? ui::theme::warning : ui::theme::muted))
                     .child(gui::SharedString(std::to_string(static_cast<int>(
                                                  std::lround(std::max(fraction * 100, 1.0f)))) +
                                              "%")));
  }
  outer.child(std::move(status));
  return std::move(outer);
}

// ---- the composer menu ----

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
  menu.child(probe([bounds = menu_bounds](gui::Bounds b, gui::Window&) { *bounds = b; }));
  menu.on_mouse_down_out(
      cx.listener([](AssistantPanel& p, const gui::MouseDownEvent& e, gui::Window& w, Cx& cx) {
        if (p.open_submenu && p.submenu_bounds->contains(e.position)) return;
        if (std::optional<gui::Bounds> pill = w.element_bounds("model-pill");
            pill && pill->contains(e.position)) {
          return;
        }
        p.close_menu(cx);
      }));
  for (uint8_t i = 0; i < 3; ++i) {
    const SectionRow& s = sections[i];
    gui::Div row = menu_item(s.id);
    if (open_submenu == i) row.bg(ui::theme::wash);
    row.on_hover(cx.listener([i](AssistantPanel& p, const bool& hovered, gui::Window& w, Cx& cx) {
      if (!hovered) return;
      p.set_submenu(i, cx);
      if (i == 0) w.focus(p.model_search.read(cx.app()).focus_handle());
    }));
    row.on_click(
        cx.listener([i](AssistantPanel& p, const gui::ClickEvent&, gui::Window& w, Cx& cx) {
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
    const float bottom = s == 2 ? 0.375f : s == 1 ? 2.3125f : 4.25f;
    const float zoom = window.rem_size() / 16;
    gui::Div holder = ui::popup::beside().bottom(rems(bottom));
    if (zoom * 330 + 16 < menu_bounds->left()) {
      holder.right(gui::relative(1)).mr(rems(0.375f));
    } else {
      holder.left(gui::relative(1)).ml(rems(0.375f));
    }
    holder.child(probe([bounds = submenu_bounds](gui::Bounds b, gui::Window&) { *bounds = b; }));
    holder.child(
        ui::motion::animate_in(gui::ElementId("submenu-" + std::to_string(s)), 0,
                               s == 0 ? render_model_list(cx) : render_option_list(s, cx)));
    menu.child(std::move(holder));
  }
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
    const size_t colon = m.name.find(": ");
    std::string name = colon == std::string::npos ? m.name : m.name.substr(colon + 2);
    const size_t slash = m.id.find('/');
    std::string vendor = slash == std::string::npos ? "" : m.id.substr(0, slash);
    gui::Div row = menu_item(gui::ElementId("model", static_cast<int64_t>(i)));
    if (m.id == current) row.bg(ui::theme::wash);
    row.on_click(cx.listener([id = m.id](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                         Cx& cx) { p.choose_model(id, cx); }));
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

gui::AnyElement AssistantPanel::render_option_list(uint8_t submenu, Cx& cx) {
  const ai::AiConfig config = ai::AiConfig::current(cx.app());
  struct Option {
    const char* label;
    const char* description;
    ui::icon::IconName glyph;
    std::uint32_t color;
  };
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
  static const Option kAccess[] = {
      {"Ask first", "Edits apply right away; every command waits for your approval",
       ui::icon::IconName::shield, ui::theme::success},
      {"Full access", "Edits and commands run without asking", ui::icon::IconName::zap,
       ui::theme::warning},
  };
  const bool thinking = submenu == 1;
  const std::span<const Option> options =
      thinking ? std::span<const Option>(kThinking) : std::span<const Option>(kAccess);
  const size_t chosen =
      thinking ? static_cast<size_t>(config.thinking) : static_cast<size_t>(config.access);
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
    gui::Div row = menu_item(gui::ElementId(name, static_cast<int64_t>(i)))
                       .h(gui::auto_length())
                       .py(rems(0.4375f))
                       .items_start();
    if (i == chosen) row.bg(ui::theme::wash);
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

// ---- the plan card ----

std::optional<gui::AnyElement> AssistantPanel::render_plan_card(gui::Window& window, Cx& cx) {
  const gui::Instant now = cx.now();
  const Chat* chat = active();
  std::optional<std::vector<Todo>> wanted;
  // A finished plan stays while the run that finished it goes on; a later run shows it
  // again only once the model writes a plan anew.
  if (chat && !chat->todos.empty() && !chat->plan_done_before_run &&
      (chat->running() || !chat->plan_finished())) {
    wanted = chat->todos;
  }
  float progress = 1;
  if (wanted) {
    plan_fade.steps = wanted;
    plan_fade.hidden_at.reset();
  } else {
    if (!plan_fade.hidden_at) plan_fade.hidden_at = now;
    const float t = seconds(now - *plan_fade.hidden_at);
    if (!plan_fade.steps || t >= 0.13f) {
      plan_fade.steps.reset();
      return std::nullopt;
    }
    progress = std::pow(1 - t / 0.13f, 5.0f);
  }
  const std::vector<Todo>& steps = *plan_fade.steps;
  size_t done = 0;
  std::string current = "All done";
  const Todo* in_progress = nullptr;
  const Todo* pending = nullptr;
  for (const Todo& t : steps) {
    done += t.status == ai::agent::TodoStatus::Completed;
    if (!in_progress && t.status == ai::agent::TodoStatus::InProgress) in_progress = &t;
    if (!pending && t.status == ai::agent::TodoStatus::Pending) pending = &t;
  }
  if (in_progress) {
    current = in_progress->content;
  } else if (pending) {
    current = pending->content;
  }
  gui::Div header = hover_composer_control(
      gui::div()
          .id("plan-header")
          .h(rems(1.875f))
          .px(rems(0.6875f))
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.5f))
          .cursor_pointer()
          .text_size(rems(0.75f))
          .child(ui::icon::icon(ui::icon::IconName::notes, 0.75f,
                                ui::uikit::opaque(ui::theme::text_dim)))
          .child(gui::div()
                     .flex_none()
                     .font_weight(ui::theme::weight_medium)
                     .text_color(rgb(ui::theme::text_dim))
                     .child(gui::SharedString(std::to_string(done) + "/" +
                                              std::to_string(steps.size()))))
          .child(one_line(std::move(current), 1.125f).text_color(rgb(ui::theme::text_secondary)))
          .child(ui::motion::disclosure_chevron("plan-chevron", plan_open, 0.625f,
                                                ui::uikit::opaque(ui::theme::muted))),
      ui::theme::wash_faint);
  header.on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, Cx& cx) {
    p.plan_open = !p.plan_open;
    cx.notify();
  }));
  gui::Div card = gui::div()
                      .flex()
                      .flex_col()
                      .rounded(rems(0.75f))
                      .border(px(1))
                      .border_color(ui::theme::wash)
                      .bg(ui::theme::wash_faint)
                      .overflow_hidden()
                      .child(std::move(header));
  if (plan_open) {
    gui::AnyElement rows = todo_rows(steps, true);
    card.child(ui::motion::animate_in("plan-open", -5,
                                      gui::div()
                                          .id("plan-list")
                                          .px(rems(0.6875f))
                                          .pb(rems(0.5625f))
                                          .max_h(rems(12.5f))
                                          .overflow_y_scroll()
                                          .child(std::move(rows))));
  }
  if (progress < 1) {
    window.request_animation_frame();
    return ui::motion::at_progress(std::move(card), progress);
  }
  return ui::motion::animate_in("plan-enter", 4, std::move(card));
}

}  // namespace workspace::assistant
