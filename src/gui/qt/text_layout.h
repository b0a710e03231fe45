// The Qt side of shaped text: a QTextLayout with its formats and the mapping between
// the UTF-8 offsets the views use and Qt's UTF-16 positions.
#pragma once

#include <QFont>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "gui/text.h"

namespace gui::detail {

struct PlatformLayout {
  std::unique_ptr<QTextLayout> layout;
  QVector<QTextLayout::FormatRange> formats;
  std::vector<int> utf16_of_byte;    // per byte offset 0..len: UTF-16 position at or after it
  std::vector<size_t> byte_of_utf16;  // per UTF-16 position 0..len16
};

QFont to_qfont(const Font& font, float size);
QColor to_qcolor(const Hsla& c);

}  // namespace gui::detail
