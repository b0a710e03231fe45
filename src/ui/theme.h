// The house theme: the colours and font weights the views draw with, named by their role.
// Opaque colours are 0xRRGGBB (views take them through gui::rgb or ui::uikit::opaque and set
// alpha there); washes, tints and surfaces that let the ground show through are gui::Hsla.
// A colour only one view draws is a role here too, so the whole palette reads in one place.
#pragma once

#include <cstdint>

#include "gui/house_colours.h"
#include "gui/style.h"

namespace ui::theme {

// ---- text, brightest first ----
inline constexpr std::uint32_t text = 0xEBEBEB;
// The terminal's text, and a command a tool asks to run, which reads as the terminal would.
inline constexpr std::uint32_t terminal_text = 0xD6D6D4;
// A completion's label.
inline constexpr std::uint32_t completion_label = 0xD4D4D3;
// The output of a tool call.
inline constexpr std::uint32_t tool_output = 0xC4C4C2;
inline constexpr std::uint32_t text_secondary = 0xA6A6A5;
// A file's row among the project search's results.
inline constexpr std::uint32_t result_file = 0xA0A09F;
inline constexpr std::uint32_t text_dim = 0x8C8C8B;
// The disclosure chevron of the project search's replace row.
inline constexpr std::uint32_t disclosure = 0x8A8A89;
// Section headings and field labels.
inline constexpr std::uint32_t label = 0x828281;
inline constexpr std::uint32_t empty_text = 0x787878;
inline constexpr std::uint32_t muted = 0x6E6E6E;
inline constexpr std::uint32_t placeholder = 0x636362;
inline constexpr std::uint32_t faint = 0x4E4E4D;
// Line numbers other than the cursor's (that one is `icon`).
inline constexpr std::uint32_t line_number = 0x4B4B4A;

// ---- icons ----
inline constexpr std::uint32_t icon = 0xA8A8A7;
inline constexpr std::uint32_t icon_bright = 0xB5B5B4;
inline constexpr std::uint32_t icon_disabled = 0x4E4F4E;

// ---- states ----
inline constexpr std::uint32_t accent = 0xD47A5A;
inline constexpr std::uint32_t success = 0x6AA585;
inline constexpr std::uint32_t modified = 0xC9A55A;
inline constexpr std::uint32_t warning = gui::house::warning;
inline constexpr std::uint32_t error = 0xB17A80;
inline constexpr std::uint32_t error_text = 0xE6B3B8;
// A dot or word for something that failed and stays failed.
inline constexpr std::uint32_t failed = 0x8C5A5E;
// Diagnostics in the gutter, scrollbar and problem lists.
inline constexpr std::uint32_t diagnostic_error = gui::house::error;
inline constexpr std::uint32_t diagnostic_warning = 0xE5B358;
inline constexpr std::uint32_t diagnostic_info = 0x6FB0E0;
inline constexpr std::uint32_t link = 0x8FB4E8;
// Matched letters of a completion, and type names.
inline constexpr std::uint32_t match = 0x7FB3D9;
inline constexpr std::uint32_t code = 0xE6C9A8;
// The lines a tool's change adds and removes.
inline constexpr std::uint32_t added_text = 0xCFE9D9;
inline constexpr std::uint32_t removed_text = 0xECCFD2;
// A merged pull request.
inline constexpr std::uint32_t merged = 0xA58BC2;

// ---- controls ----
inline constexpr std::uint32_t primary = 0x37537A;
inline constexpr std::uint32_t primary_hover = 0x41608C;
inline constexpr std::uint32_t control = 0x333433;
inline constexpr std::uint32_t control_hover = 0x3B3C3B;
inline constexpr std::uint32_t raised_hover = 0x3C3C3B;
// The button that runs a command a tool asks to run, and under the pointer.
inline constexpr std::uint32_t run = 0x2F5D44;
inline constexpr std::uint32_t run_hover = 0x37704F;
// The close button on an image chip.
inline constexpr std::uint32_t chip_close = 0x2A2A29;
// The window's close button under the pointer: the red the system uses.
inline constexpr std::uint32_t close_hover = 0xC42B1C;
// A slider's knob, a shade off white.
inline constexpr std::uint32_t knob = 0xF2F2F0;
// The round send button, lit.
inline constexpr std::uint32_t send = 0xE8E8E6;
inline constexpr std::uint32_t white = 0xFFFFFF;
// A field with the keyboard focus, and the line of a focused or dragged edge.
inline constexpr std::uint32_t focus = 0x557B9B;
inline constexpr std::uint32_t input_border = 0x2B2B2A;

// ---- grounds, by where they lie ----
inline constexpr std::uint32_t hover = 0x232323;
inline constexpr std::uint32_t selected = 0x313131;
inline constexpr std::uint32_t tab_active = 0x2E2E2E;
inline constexpr std::uint32_t drop_target = 0x38495B;
// Selected cells where the ground cannot be tinted (the terminal's grid).
inline constexpr std::uint32_t selection_ground = drop_target;
inline constexpr std::uint32_t border = 0x262625;
inline constexpr std::uint32_t panel_bg = 0x191A19;
inline constexpr std::uint32_t bar_bg = 0x191918;
inline constexpr std::uint32_t window_bg = gui::house::window_bg;
inline constexpr std::uint32_t editor_bg = 0x151615;
// Code blocks, logs and other sunken boxes.
inline constexpr std::uint32_t inset = 0x141514;
// A note block's ground and border.
inline constexpr std::uint32_t note_bg = 0x1D1E1D;
inline constexpr std::uint32_t note_border = 0x484847;

// ---- washes: white over whatever ground lies below, faintest first ----
// A view picks the step nearest what it needs rather than an alpha of its own.
// A row under the pointer, a sunken field.
inline constexpr gui::Hsla wash_faint{0, 0, 1, 0.03f};
// A quiet fill: a field at rest, a ghost label's box.
inline constexpr gui::Hsla wash_soft{0, 0, 1, 0.05f};
// The common step: a chip or button at rest, a chosen row, a code span, most hairlines.
inline constexpr gui::Hsla wash{0, 0, 1, 0.07f};
// A rule between blocks, a scrollbar thumb, a popup's edge.
inline constexpr gui::Hsla wash_strong{0, 0, 1, 0.1f};
// A chip or button under the pointer, an unfolded section's edge.
inline constexpr gui::Hsla wash_bright{0, 0, 1, 0.13f};
// An edge that must show: a find match, a table's frame, a waiting card.
inline constexpr gui::Hsla wash_vivid{0, 0, 1, 0.16f};
// A mark that stands out on the scrollbar: the caret's line, an empty step's ring.
inline constexpr gui::Hsla wash_glare{0, 0, 1, 0.22f};
// Faint and dim text laid over any ground: a ghost hint, a bracket's box, a busy label.
inline constexpr gui::Hsla ink_faint{0, 0, 1, 0.32f};
inline constexpr gui::Hsla ink_dim{0, 0, 1, 0.45f};

// ---- the text area's own washes ----
inline constexpr gui::Hsla current_line{0, 0, 1, 0.028f};
inline constexpr gui::Hsla current_line_unfocused{0, 0, 1, 0.015f};
inline constexpr gui::Hsla indent_guide{0, 0, 1, 0.055f};
// The rule between a hover card's diagnostics and its text.
inline constexpr gui::Hsla card_rule{0, 0, 1, 0.08f};

// ---- an image chip waiting in the composer ----
inline constexpr gui::Hsla chip_edge{0, 0, 1, 0.09f};
inline constexpr gui::Hsla chip_edge_hover{0, 0, 1, 0.2f};
// Its remove button: a near-black disc that keeps a little of the picture, ringed faintly.
inline constexpr gui::Hsla chip_remove{0, 0, 0.08f, 0.85f};
inline constexpr gui::Hsla chip_remove_edge{0, 0, 1, 0.12f};

// ---- tints ----
// Selected text, in an editor with and without the keyboard focus, and in fields.
inline constexpr gui::Hsla selection{0.72f, 0.35f, 0.62f, 0.28f};
inline constexpr gui::Hsla selection_unfocused{0.72f, 0.35f, 0.62f, 0.16f};
// Other places the selected text occurs.
inline constexpr gui::Hsla occurrence{0.72f, 0.3f, 0.62f, 0.1f};
inline constexpr gui::Hsla occurrence_border{0.72f, 0.35f, 0.7f, 0.28f};
// An inline AI edit's lines: while the model writes (the alpha pulses up from this), in
// review those it changed and the rest of its region, and their bar in the gutter.
inline constexpr gui::Hsla inline_edit_writing{0.68f, 0.8f, 0.65f, 0.07f};
inline constexpr gui::Hsla inline_edit_changed{0.39f, 0.55f, 0.5f, 0.17f};
inline constexpr gui::Hsla inline_edit_region{0.39f, 0.4f, 0.5f, 0.05f};
inline constexpr gui::Hsla inline_edit_bar{0.7f, 0.8f, 0.7f, 0.8f};
// Where a dragged tab would land in a pane.
inline constexpr gui::Hsla drop_zone{0.58f, 0.5f, 0.5f, 0.12f};
inline constexpr gui::Hsla drop_zone_border{0.58f, 0.6f, 0.65f, 0.5f};
// The line over the active pane.
inline constexpr gui::Hsla active_pane{0.05f, 0.6f, 0.6f, 0.55f};
// A message the user sent to the assistant.
inline constexpr gui::Hsla user_message{0.05f, 0.22f, 0.5f, 0.13f};
inline constexpr gui::Hsla user_message_border{0.05f, 0.3f, 0.65f, 0.16f};
// A box that reports a failure.
inline constexpr gui::Hsla failure_box{0.98f, 0.4f, 0.5f, 0.1f};
inline constexpr gui::Hsla failure_box_border{0.98f, 0.4f, 0.55f, 0.35f};

// ---- surfaces that float over the view ----
// Popups and menus, and the find bar.
inline constexpr gui::Hsla popup_bg{0.1f, 0.02f, 0.115f, 0.98f};
// A pill that floats over content ("jump to the end", a page's notice), and under the pointer.
inline constexpr gui::Hsla floating_pill{0, 0, 0.12f, 0.92f};
inline constexpr gui::Hsla floating_pill_hover{0, 0, 0.17f, 0.95f};

// ---- shades: black over the ground ----
// The soft shadow of a small raised thing: a slider's knob, a dragged tab, a floating pill.
inline constexpr gui::Hsla shade{0, 0, 0, 0.1f};
// The edge of a slider's knob.
inline constexpr gui::Hsla shade_edge{0, 0, 0, 0.35f};
// What dims the window behind a modal.
inline constexpr gui::Hsla scrim{0, 0, 0, 0.45f};
// The deep shadow under a popup.
inline constexpr gui::Hsla popup_shadow{0, 0, 0, 0.5f};

// ---- font weights ----
inline constexpr float weight_regular = 400;
inline constexpr float weight_medium = 530;
inline constexpr float weight_semibold = 600;
inline constexpr float weight_bold = 700;

}  // namespace ui::theme
