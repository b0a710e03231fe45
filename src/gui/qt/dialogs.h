// The look of the platform's dialogs (messages, open and save): the dark palette and
// the flat style of the window they belong to, and our own level icons instead of the
// style's old ones.
#pragma once

#include <QPalette>
#include <QPixmap>
#include <QString>

#include "gui/platform.h"

class QMessageBox;
class QWidget;

namespace gui::qt {

// The window's colours for dialog widgets: dark surfaces, light text, the accent for
// selections.
QPalette dialog_palette();

// Gives `dialog` (and the widgets it creates) the flat style and `dialog_palette`.
void style_dialog(QWidget& dialog);

// `text` with a zero-width space between the characters of each run longer than
// `longest` characters without white space, so that a message box breaks such a run
// where it meets its edge instead of cutting it off there (its labels break only between
// words).
QString breakable_runs(const QString& text, int longest = 24);

// A message box that fits its screen: when its detail would make it taller than the
// screen's free area, the detail scrolls in a text view of its own
// ("orvane_prompt_detail"), so that the message and the buttons stay in view.
QMessageBox* new_prompt_box();

// The icon of a message of `level`, `size` pixels square at `device_ratio`.
QPixmap prompt_icon(PromptLevel level, int size, qreal device_ratio);

}  // namespace gui::qt
