// Conversions of Qt's modifiers, keys, buttons and rectangles, and of our cursors and
// resize edges to Qt's.
#include <QRectF>
#include <QString>
#include <string>

#include "gui/qt/platform_parts.h"

namespace gui::qt {

// Each conversion here is a plain mapping that keeps no state, so they may be called in any order.
// Keys and buttons that come from Qt may have no counterpart, and those two conversions then
// return nothing. Cursors and resize edges go the other way and always yield a Qt value, falling
// back to a fixed one after the switch.
Modifiers to_modifiers(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m & Qt::ControlModifier;
  out.alt = m & Qt::AltModifier;
  out.shift = m & Qt::ShiftModifier;
  out.platform = m & Qt::MetaModifier;
  return out;
}

// Tries three sources in turn: the named keys, then the key code as a number, then the typed text.
// Letters come out in lower case whether or not Shift is held, so Shift has to be read from the
// modifiers.
std::optional<std::string> key_name(int key, const QString& text) {
  switch (key) {
    case Qt::Key_Left:
      return "left";
    case Qt::Key_Right:
      return "right";
    case Qt::Key_Up:
      return "up";
    case Qt::Key_Down:
      return "down";
    case Qt::Key_PageUp:
      return "pageup";
    case Qt::Key_PageDown:
      return "pagedown";
    case Qt::Key_Home:
      return "home";
    case Qt::Key_End:
      return "end";
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return "enter";
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both give "tab", and only the modifiers tell them apart.
    case Qt::Key_Backtab:
      return "tab";
    case Qt::Key_Escape:
      return "escape";
    case Qt::Key_Space:
      return "space";
    case Qt::Key_Insert:
      return "insert";
    case Qt::Key_Delete:
      return "delete";
    case Qt::Key_Backspace:
      return "backspace";
    case Qt::Key_Menu:
      return "menu";
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
      // Returning here keeps a modifier pressed alone from reaching the text fallback below.
      return std::nullopt;
    default:
      break;
  }
  // Qt numbers the function keys in sequence, so F5 is Key_F1 + 4 and gives "f5".
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "f" + std::to_string(key - Qt::Key_F1 + 1);
  // Qt's codes for character keys are Unicode code points, with letters in upper case: Key_A is
  // 0x41 and gives "a". Its special keys start at 0x01000000, above the last code point 0x10FFFF,
  // so those not named above go on to the text.
  if (key > 0x20 && key < 0x110000 && key != Qt::Key_unknown) {
    char32_t c = static_cast<char32_t>(key);
    QString s = QString::fromUcs4(&c, 1).toLower();
    return s.toStdString();
  }
  // Control characters, which some keys carry as their text, are not printable and give no name.
  if (!text.isEmpty() && text[0].isPrint()) return text.toLower().toStdString();
  return std::nullopt;
}

std::optional<MouseButton> to_button(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    case Qt::BackButton:
      return MouseButton::Back;
    case Qt::ForwardButton:
      return MouseButton::Forward;
    // Covers Qt::NoButton and the extra buttons beyond back and forward.
    default:
      return std::nullopt;
  }
}

Qt::CursorShape to_shape(CursorStyle c) {
  switch (c) {
    case CursorStyle::Arrow:
      return Qt::ArrowCursor;
    case CursorStyle::IBeam:
      return Qt::IBeamCursor;
    case CursorStyle::PointingHand:
      return Qt::PointingHandCursor;
    case CursorStyle::ResizeLeftRight:
    case CursorStyle::ResizeColumn:
      return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown:
    case CursorStyle::ResizeRow:
      return Qt::SizeVerCursor;
    case CursorStyle::Crosshair:
      return Qt::CrossCursor;
    case CursorStyle::ClosedHand:
      return Qt::ClosedHandCursor;
    case CursorStyle::OpenHand:
      return Qt::OpenHandCursor;
    case CursorStyle::OperationNotAllowed:
      return Qt::ForbiddenCursor;
    case CursorStyle::DragCopy:
      return Qt::DragCopyCursor;
    case CursorStyle::ResizeDiagonalNwse:
      return Qt::SizeFDiagCursor;
    case CursorStyle::ResizeDiagonalNesw:
      return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

Qt::Edges to_edges(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top:
      return Qt::TopEdge;
    case ResizeEdge::TopRight:
      // A corner is the union of the two edges that meet there.
      return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::Right:
      return Qt::RightEdge;
    case ResizeEdge::BottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    case ResizeEdge::Bottom:
      return Qt::BottomEdge;
    case ResizeEdge::BottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::Left:
      return Qt::LeftEdge;
    case ResizeEdge::TopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
  }
  return Qt::TopEdge;
}

// The whole pixels covering a rectangle.
QRect to_rect(Bounds b) {
  // Rounds the edges outward, not the size: left 10.4 and width 5.2 end at 15.6, which gives
  // pixels 10 to 15, a width of 6.
  return QRectF(b.left(), b.top(), b.size.width, b.size.height).toAlignedRect();
}

}  // namespace gui::qt
