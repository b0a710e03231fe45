// The house theme: the colours and font weights the views draw with, named by their role.
// Colours are 0xRRGGBB (opaque; views take them through gui::rgb or ui::uikit::opaque and set
// alpha there). A colour one view uses once stays a named constant of that view.
#pragma once

#include <cstdint>

namespace ui::theme {

// ---- text, brightest first ----
inline constexpr std::uint32_t text = 0xEBEBEB;
inline constexpr std::uint32_t text_secondary = 0xA6A6A5;
inline constexpr std::uint32_t text_dim = 0x8C8C8B;
// Section headings and field labels.
inline constexpr std::uint32_t label = 0x828281;
inline constexpr std::uint32_t empty_text = 0x787878;
inline constexpr std::uint32_t muted = 0x6E6E6E;
inline constexpr std::uint32_t placeholder = 0x636362;
inline constexpr std::uint32_t faint = 0x4E4E4D;

// ---- icons ----
inline constexpr std::uint32_t icon = 0xA8A8A7;
inline constexpr std::uint32_t icon_bright = 0xB5B5B4;
inline constexpr std::uint32_t icon_disabled = 0x4E4F4E;

// ---- states ----
inline constexpr std::uint32_t accent = 0xD47A5A;
inline constexpr std::uint32_t success = 0x6AA585;
inline constexpr std::uint32_t modified = 0xC9A55A;
inline constexpr std::uint32_t warning = 0xE1AE20;
inline constexpr std::uint32_t error = 0xB17A80;
inline constexpr std::uint32_t error_text = 0xE6B3B8;
// A dot or word for something that failed and stays failed.
inline constexpr std::uint32_t failed = 0x8C5A5E;
// Diagnostics in the gutter, scrollbar and problem lists.
inline constexpr std::uint32_t diagnostic_error = 0xF0646E;
inline constexpr std::uint32_t diagnostic_warning = 0xE5B358;
inline constexpr std::uint32_t diagnostic_info = 0x6FB0E0;
inline constexpr std::uint32_t link = 0x8FB4E8;
// Matched letters of a completion, and type names.
inline constexpr std::uint32_t match = 0x7FB3D9;
inline constexpr std::uint32_t code = 0xE6C9A8;

// ---- controls ----
inline constexpr std::uint32_t primary = 0x37537A;
inline constexpr std::uint32_t primary_hover = 0x41608C;
inline constexpr std::uint32_t control = 0x333433;
inline constexpr std::uint32_t control_hover = 0x3B3C3B;
inline constexpr std::uint32_t raised_hover = 0x3C3C3B;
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
inline constexpr std::uint32_t border = 0x262625;
inline constexpr std::uint32_t panel_bg = 0x191A19;
inline constexpr std::uint32_t bar_bg = 0x191918;
inline constexpr std::uint32_t window_bg = 0x181918;
inline constexpr std::uint32_t editor_bg = 0x151615;
// Code blocks, logs and other sunken boxes.
inline constexpr std::uint32_t inset = 0x141514;

// ---- font weights ----
inline constexpr float weight_regular = 400;
inline constexpr float weight_medium = 530;
inline constexpr float weight_semibold = 600;
inline constexpr float weight_bold = 700;

}  // namespace ui::theme
