// The composer under the chat: the scroll-to-bottom button, the agent's plan card, the
// box with the image chips, the attach buttons, the message input, the model pill (its
// menu is view_model_menu.cpp) and the send/stop button, and the status row (context
// file, notices, thinking, branch, approval, context used).
#include <cmath>
#include <numbers>
#include <utility>

#include "actions/text_input_commands.h"
#include "ui/file_icons.h"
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

namespace {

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

// What the composer's parts read of the panel and the settings, looked up once a frame.
struct ComposerFacts {
  ai::AiConfig config;
  const Chat* chat = nullptr;
  // The chat model's entry in the loaded list, when the list holds it.
  const ai::client::ModelInfo* info = nullptr;
  std::optional<ActiveFile> file = std::nullopt;
  // Whether the active file's context goes with the next message.
  bool attached = false;
  // An image chip not on its way out.
  bool live_image = false;
};

const ai::client::ModelInfo* loaded_model(const ModelList& models, const std::string& id) {
  if (const auto* loaded = std::get_if<ModelList::Loaded>(&models.state)) {
    for (const auto& m : loaded->models) {
      if (m.id == id) return &m;
    }
  }
  return nullptr;
}

ComposerFacts composer_facts(AssistantPanel& p, gui::App& app) {
  ComposerFacts f{.config = ai::AiConfig::current(app)};
  f.chat = p.active();
  for (const Attachment& a : p.attachments) f.live_image = f.live_image || !a.removed_at;
  f.info = loaded_model(p.models, f.config.chat_model_id());
  f.file = p.cursor_in_open_file(app);
  f.attached = f.file && p.attaches_context(f.file->key, f.file->secret);
  return f;
}

// The branch of the panel's project, when the workspace knows one.
std::optional<std::string> project_branch(const AssistantPanel& p, const gui::App& app) {
  if (!p.project) return std::nullopt;
  return branch_in_workspace(p.workspace, p.project->first, app);
}

gui::AnyElement scroll_to_bottom_button(AssistantPanel::Cx& cx) {
  return gui::div()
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
                 .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                          AssistantPanel::Cx& cx) {
                   p.follow_bottom = true;
                   p.scroll_to_end_pending = true;
                   cx.notify();
                 })));
}

// One image chip's slot, `visibility` of the way grown in and faded with it: the
// picture, which opens it, and over its corner the remove button, shown while the
// pointer is over the chip. Neither takes the keyboard from the message box.
gui::Div image_chip(const Attachment& a, float visibility, AssistantPanel::Cx& cx) {
  const auto id = static_cast<int64_t>(a.id);
  const std::string group = "attachment-" + std::to_string(a.id);
  gui::Div picture =
      attachment_chip(gui::ElementId("composer-image", id), a.image, 54)
          .on_click(
              cx.listener([image = a.image](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                            AssistantPanel::Cx& cx) { p.show_image(image, cx); }));
  gui::Div remove =
      gui::div()
          .id(gui::ElementId("remove-image", id))
          .absolute()
          .top(rems(0.1875f))
          .right(rems(0.1875f))
          .size(rems(1.0625f))
          .rounded_full()
          .flex()
          .items_center()
          .justify_center()
          .bg(ui::theme::chip_remove)
          .border(px(1))
          .border_color(ui::theme::chip_remove_edge)
          .cursor_pointer()
          .opacity(0)
          .group_hover(gui::SharedString(group), [](gui::StyleRefinement& s) { s.opacity(1); })
          .hover([](gui::StyleRefinement& s) { s.bg(rgb(ui::theme::raised_hover)); })
          .child(ui::icon::icon(ui::icon::IconName::close, 0.5f,
                                ui::uikit::opaque(ui::theme::icon_bright)))
          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                    gui::App&) { w.prevent_default(); })
          // The picture lies under the button: the click ends here.
          .on_click(cx.listener([id = a.id](AssistantPanel& p, const gui::ClickEvent&,
                                            gui::Window& w, AssistantPanel::Cx& cx) {
            w.stop_propagation();
            p.remove_attachment(id, cx);
          }));
  return gui::div()
      .id(gui::ElementId("attachment", id))
      .flex_none()
      .w(rems(visibility * 3.75f))
      .h(rems(3.375f))
      .overflow_hidden()
      .opacity(visibility)
      .child(gui::div()
                 .relative()
                 .size(rems(3.375f))
                 .group(gui::SharedString(group))
                 .child(std::move(picture))
                 .child(std::move(remove)));
}

// The strip of image chips over the field, as tall as the tallest chip has grown; none
// while no chip shows.
std::optional<gui::AnyElement> image_strip(const AssistantPanel& p, gui::Window& window,
                                           AssistantPanel::Cx& cx) {
  const gui::Instant now = cx.now();
  float strip = 0;
  bool moving = false;
  for (const Attachment& a : p.attachments) {
    const float v = attachment_visibility(a, now);
    strip = std::max(strip, v);
    moving = moving || v < 1 || a.removed_at;
  }
  if (strip <= 0) return std::nullopt;
  // Every chip still growing or shrinking away moves, also beside one shown whole.
  if (moving) window.request_animation_frame();
  gui::Div chips = gui::div().flex().flex_row().overflow_hidden();
  for (const Attachment& a : p.attachments) {
    chips.child(image_chip(a, attachment_visibility(a, now), cx));
  }
  return gui::div()
      .h(rems(strip * 66 / 16))
      .flex_none()
      .overflow_hidden()
      .flex()
      .flex_row()
      .items_end()
      .pl(rems(1))
      .pr(rems(0.625f))
      .child(std::move(chips));
}

// A round icon button of the composer box.
gui::Div composer_control(const char* id, ui::icon::IconName glyph, std::uint32_t color) {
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
}

gui::Div attach_context_button(const ComposerFacts& f, AssistantPanel::Cx& cx) {
  std::optional<std::string> file_key;
  const bool secret = f.file && f.file->secret;
  if (f.file) file_key = f.file->key;
  return composer_control("attach-context", ui::icon::IconName::paperclip,
                          f.attached ? ui::theme::text_secondary : ui::theme::muted)
      .on_click(cx.listener([file_key, secret](AssistantPanel& p, const gui::ClickEvent&,
                                               gui::Window&, AssistantPanel::Cx& cx) {
        p.toggle_context(file_key, secret);
        cx.notify();
      }));
}

gui::Div attach_image_button(AssistantPanel::Cx& cx) {
  return composer_control("attach-image", ui::icon::IconName::image, ui::theme::muted)
      .ml(rems(-0.3125f))
      .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window& w,
                               AssistantPanel::Cx& cx) { p.pick_attachments(w, cx); }));
}

// The message field; Up and Down in it walk through the messages sent before.
gui::Div composer_input(const AssistantPanel& p, AssistantPanel::Cx& cx) {
  return gui::div()
      .id("composer-input")
      .flex_1()
      .min_w(px(0))
      .pb(rems(0.25f))
      .text_size(rems(0.8125f))
      .line_height(rems(1.25f))
      .on_action<::text_input::Up>(
          cx.listener([](AssistantPanel& p, const ::text_input::Up&, gui::Window&,
                         AssistantPanel::Cx& cx) { p.recall_previous(cx); }))
      .on_action<::text_input::Down>(
          cx.listener([](AssistantPanel& p, const ::text_input::Down&, gui::Window&,
                         AssistantPanel::Cx& cx) { p.recall_next(cx); }))
      .child(gui::ViewElement(gui::AnyView(p.composer)));
}

// The model pill, with the composer menu above it while the menu is open.
gui::Div model_pill(AssistantPanel& p, const std::string& model_id, gui::Window& window,
                    AssistantPanel::Cx& cx) {
  std::string pill_label = model_id.empty() ? "Pick a model"
                           : composer_is_narrow(*p.composer_width, model_id)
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
  if (p.open_menu) {
    pill.bg(ui::theme::wash).text_color(rgb(ui::theme::text));
  } else {
    pill = hover_icon_button(std::move(pill));
  }
  pill.on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                               AssistantPanel::Cx& cx) { p.toggle_model_menu(cx); }));
  gui::Div pills = gui::div()
                       .relative()
                       .flex_none()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(rems(0.0625f))
                       .max_w(rems(13.75f))
                       .child(std::move(pill));
  if (p.open_menu) pills.child(p.render_model_menu(window, cx));
  return pills;
}

// Send, or stop while a run goes on; dim while there is nothing to send.
gui::Div send_button(bool running, bool can_send, AssistantPanel::Cx& cx) {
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
  send.on_click(cx.listener(
      [](AssistantPanel& p, const gui::ClickEvent&, gui::Window&, AssistantPanel::Cx& cx) {
        if (Chat* c = p.active(); c && c->running()) {
          p.cancel(cx);
        } else {
          p.submit(cx);
        }
      }));
  return send;
}

// The box: the image chips, then the field and its buttons in one row or two. Files
// dropped on it are attached.
gui::AnyElement composer_box(AssistantPanel& p, const ComposerFacts& f, gui::Window& window,
                             AssistantPanel::Cx& cx) {
  const std::string& model_id = f.config.chat_model_id();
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
                            AssistantPanel::Cx& cx) { p.load_attachments(paths.paths, cx); }));
  // The model pill and the rows read the width; a width that changes how they look
  // draws the frame again.
  box.child(probe([width = p.composer_width, model_id](gui::Bounds b, gui::Window& w) {
    const float was = std::exchange(*width, b.size.width * 16 / w.rem_size());
    if (composer_is_narrow(was, model_id) != composer_is_narrow(*width, model_id) ||
        composer_stacks(was) != composer_stacks(*width)) {
      w.request_animation_frame();
    }
  }));
  if (std::optional<gui::AnyElement> strip = image_strip(p, window, cx)) {
    box.child(std::move(*strip));
  }
  gui::Div attach_context = attach_context_button(f, cx);
  gui::Div attach_image = attach_image_button(cx);
  gui::Div input = composer_input(p, cx);
  gui::Div pills = model_pill(p, model_id, window, cx);
  const bool can_send = !p.composer.read(cx.app()).text().empty_text() || f.live_image;
  gui::Div send = send_button(f.chat && f.chat->running(), can_send, cx);
  box.child(composer_rows(composer_stacks(*p.composer_width),
                          {std::move(attach_context), std::move(attach_image), std::move(input),
                           std::move(pills), std::move(send)}));
  return std::move(box);
}

// The chip of the attached file: its icon, its name, the selected lines and a remove
// button.
gui::Div context_chip(const ActiveFile& file, AssistantPanel::Cx& cx) {
  std::string name = file.path.substr(file.path.rfind('/') + 1);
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
  if (std::optional<gui::AnyElement> glyph = ui::file_icons::file_icon(file.path)) {
    chip.child(std::move(*glyph));
    fixed += 1 + 0.3125f;
  }
  chip.child(shrinking_text(std::move(name)));
  fixed += 0.3125f;
  if (file.selected) {
    std::string lines =
        file.first_line == file.last_line
            ? "L" + std::to_string(file.first_line)
            : "L" + std::to_string(file.first_line) + "–" + std::to_string(file.last_line);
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
                 .on_click(cx.listener([](AssistantPanel& p, const gui::ClickEvent&, gui::Window&,
                                          AssistantPanel::Cx& cx) {
                   p.attach_editor_context = false;
                   p.secret_attached.reset();
                   cx.notify();
                 })));
  return chip;
}

gui::Div status_notice(std::string text, std::uint32_t color) {
  return gui::div()
      .flex_shrink(1)
      .min_w(px(0))
      .px(rems(0.375f))
      .text_color(rgb(color))
      .child(shrinking_text(std::move(text)));
}

// What the chat store says (a fork, a save that failed) is a sentence to read whole: it
// wraps on a line of its own above the status row, where it would be cut.
gui::Div store_notice_line(std::string text, bool error) {
  return gui::div()
      .id("store-notice")
      .px(rems(0.75f))
      .text_size(rems(0.71875f))
      .line_height(rems(1.0625f))
      .text_color(rgb(error ? ui::theme::error_text : ui::theme::warning))
      .child(gui::SharedString(std::move(text)));
}

gui::Div thinking_status(ai::ThinkingLevel level) {
  std::string thinking = level == ai::ThinkingLevel::Off
                             ? "No thinking"
                             : std::string(thinking_word(level)) + " thinking";
  return gui::div()
      .min_w(px(0))
      .px(rems(0.375f))
      .text_color(rgb(level == ai::ThinkingLevel::Auto ? ui::theme::muted : ui::theme::accent))
      .child(shrinking_text(std::move(thinking)));
}

// Commands and MCP calls run without a card: the row says so for as long as it holds.
gui::Div full_access_status() {
  return gui::div()
      .id("composer-full-access")
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.25f))
      .px(rems(0.375f))
      .text_color(rgb(ui::theme::warning))
      .child(ui::icon::icon(ui::icon::IconName::zap, 0.75f, ui::uikit::opaque(ui::theme::warning)))
      .child(gui::SharedString("Full access"));
}

// As wide as the name while the row has room; only a full row cuts it with "…".
gui::Div branch_status(const std::string& branch) {
  return gui::div()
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
      .child(shrinking_text(branch));
}

// The dial and the share of the model's context the chat fills, at least 1 %.
gui::Div context_used(float fraction) {
  return gui::div()
      .id("context-used")
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.3125f))
      .px(rems(0.25f))
      .child(context_dial(fraction, fraction >= 0.85f ? ui::theme::warning : ui::theme::muted))
      .child(gui::SharedString(
          std::to_string(static_cast<int>(std::lround(std::max(fraction * 100, 1.0f)))) + "%"));
}

// The row under the box: the context chip, the attachment and image notices, thinking,
// access and branch on the left; a waiting approval and the context used on the right.
gui::AnyElement status_row(const AssistantPanel& p, const ComposerFacts& f,
                           AssistantPanel::Cx& cx) {
  gui::Div status = gui::div()
                        .h(rems(1.375f))
                        .px(rems(0.375f))
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(rems(0.25f))
                        .text_size(rems(0.71875f))
                        .text_color(rgb(ui::theme::muted));
  if (f.attached) status.child(context_chip(*f.file, cx));
  if (p.attach_error) status.child(status_notice(*p.attach_error, ui::theme::error_text));
  if (f.live_image && f.info && !f.info->takes_images) {
    status.child(status_notice("This model can't see images", ui::theme::warning));
  }
  status.child(thinking_status(f.config.thinking));
  if (f.config.access == ai::ToolAccess::Full) status.child(full_access_status());
  if (std::optional<std::string> branch = project_branch(p, cx.app())) {
    status.child(branch_status(*branch));
  }
  status.child(gui::div().flex_1());
  if (f.chat && f.chat->pending_approval.has_value()) {
    status.child(shrinking_text("Waiting for approval").text_color(rgb(ui::theme::warning)));
  }
  if (f.chat && f.info && f.chat->context_tokens > 0 && f.info->context_length > 0) {
    status.child(context_used(std::min(
        static_cast<float>(f.chat->context_tokens) / static_cast<float>(f.info->context_length),
        1.0f)));
  }
  return std::move(status);
}

}  // namespace

gui::AnyElement AssistantPanel::render_composer(gui::Window& window, Cx& cx) {
  const ComposerFacts facts = composer_facts(*this, cx.app());
  gui::Div outer = gui::div()
                       .relative()
                       .flex_none()
                       .pt(rems(0.25f))
                       .px(rems(0.625f))
                       .pb(rems(0.375f))
                       .flex()
                       .flex_col()
                       .gap(rems(0.375f));
  if (facts.chat && !facts.chat->entries.empty() && view == PanelView::Chat && !follow_bottom) {
    outer.child(scroll_to_bottom_button(cx));
  }
  if (std::optional<gui::AnyElement> card = render_plan_card(window, cx)) {
    outer.child(std::move(*card));
  }
  outer.child(composer_box(*this, facts, window, cx));
  if (store_notice) outer.child(store_notice_line(*store_notice, store_notice_error));
  outer.child(status_row(*this, facts, cx));
  return std::move(outer);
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
