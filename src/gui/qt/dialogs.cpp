#include "gui/qt/dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QWidget>

#include "gui/house_colours.h"
#include "gui/qt/embedded_files.h"

namespace gui::qt {

namespace {

constexpr QRgb kSurface = 0x232423;
constexpr QRgb kBase = house::window_bg;
constexpr QRgb kAlternate = 0x1E1F1E;
constexpr QRgb kButton = 0x2C2D2C;
constexpr QRgb kText = 0xE4E4E2;
constexpr QRgb kDimText = 0x7E7F7C;
constexpr QRgb kAccent = 0x3B6FD4;
constexpr QRgb kBorder = 0x3A3B39;
// Links, and the icon of a message that only informs.
constexpr QRgb kLink = 0x6FA0F0;

// What a message box keeps free of its screen's free area: a window manager's frame.
constexpr int kScreenMargin = 48;
// The narrowest a message box's detail is laid out at, for the measure of its height.
constexpr int kNarrowestDetail = 360;

// See `new_prompt_box`. The box is measured before it is shown: a window resized while
// it is being mapped may keep its first size.
class PromptBox final : public QMessageBox {
 public:
  void setVisible(bool visible) override {
    if (visible && !scrolled_) fit_to_screen();
    QMessageBox::setVisible(visible);
  }

 private:
  void fit_to_screen() {
    QScreen* shown_on = screen();
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* message = findChild<QLabel*>("qt_msgbox_label");
    auto* detail = findChild<QLabel*>("qt_msgbox_informativelabel");
    auto* buttons = findChild<QDialogButtonBox*>();
    if (!shown_on || !grid || !message || !detail || !buttons) return;
    ensurePolished();
    const QRect room = shown_on->availableGeometry();
    const int line = fontMetrics().height();
    const int rest =
        message->heightForWidth(kNarrowestDetail) + buttons->sizeHint().height() + 5 * line;
    const int free = room.height() - kScreenMargin - rest;
    if (detail->heightForWidth(kNarrowestDetail) <= free) return;
    // The words go to a text view of their own, which wraps at its width (long runs
    // anywhere) and scrolls; the label stays out of sight.
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(detail), &row, &column, &rows, &columns);
    grid->removeWidget(detail);
    detail->hide();
    scrolled_ = new QPlainTextEdit(this);
    scrolled_->setObjectName("orvane_prompt_detail");
    scrolled_->setReadOnly(true);
    scrolled_->setFrameShape(QFrame::NoFrame);
    scrolled_->viewport()->setBackgroundRole(QPalette::Window);
    scrolled_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    scrolled_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrolled_->setPlainText(QString(detail->text()).remove(QChar(0x200B)));
    scrolled_->setMinimumWidth(kNarrowestDetail);
    scrolled_->setFixedHeight(std::max(free, 4 * line));
    grid->addWidget(scrolled_, row, column, rows, columns);
  }

  QPlainTextEdit* scrolled_ = nullptr;
};

QStyle* flat_style() {
  // One instance for every dialog; Qt does not take ownership of a style set on a widget.
  static QStyle* style = QStyleFactory::create("Fusion");
  return style;
}

QByteArray icon_bytes(std::string_view path) {
  for (const EmbeddedFile& file : embedded_files("icons")) {
    if (file.path == path)
      return QByteArray(file.bytes.data(), static_cast<qsizetype>(file.bytes.size()));
  }
  return {};
}

}  // namespace

QPalette dialog_palette() {
  QPalette p;
  const auto set = [&](QPalette::ColorRole role, QRgb rgb) { p.setColor(role, QColor(rgb)); };
  set(QPalette::Window, kSurface);
  set(QPalette::WindowText, kText);
  set(QPalette::Base, kBase);
  set(QPalette::AlternateBase, kAlternate);
  set(QPalette::ToolTipBase, kSurface);
  set(QPalette::ToolTipText, kText);
  set(QPalette::PlaceholderText, kDimText);
  set(QPalette::Text, kText);
  set(QPalette::Button, kButton);
  set(QPalette::ButtonText, kText);
  set(QPalette::BrightText, 0xFFFFFF);
  set(QPalette::Highlight, kAccent);
  set(QPalette::HighlightedText, 0xFFFFFF);
  set(QPalette::Link, kLink);
  set(QPalette::Light, 0x3F403E);
  set(QPalette::Midlight, kBorder);
  set(QPalette::Mid, 0x2A2B29);
  set(QPalette::Dark, 0x121312);
  set(QPalette::Shadow, 0x000000);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(kDimText));
  return p;
}

void style_dialog(QWidget& dialog) {
  if (QStyle* style = flat_style()) dialog.setStyle(style);
  dialog.setPalette(dialog_palette());
  dialog.setAutoFillBackground(true);
}

QMessageBox* new_prompt_box() {
  return new PromptBox();
}

QString breakable_runs(const QString& text, int longest) {
  QString out;
  out.reserve(text.size());
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  int run = 0;  // characters since the last white space
  for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
    const QString cluster = text.mid(start, end - start);
    run = cluster.at(0).isSpace() ? 0 : run + 1;
    if (run > longest) out += QChar(0x200B);
    out += cluster;
    start = end;
  }
  return out;
}

QPixmap prompt_icon(PromptLevel level, int size, qreal device_ratio) {
  const char* file =
      level == PromptLevel::Warning ? "icons/alert_triangle.svg" : "icons/alert_circle.svg";
  const QColor color(level == PromptLevel::Critical  ? house::error
                     : level == PromptLevel::Warning ? house::warning
                                                     : kLink);
  const int pixels = std::max(1, static_cast<int>(size * device_ratio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(icon_bytes(file));
  {
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The icons are drawn in black: recoloured to the level's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, pixels, pixels), color);
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(device_ratio);
  return pixmap;
}

}  // namespace gui::qt
