// The platform's dialogs on the offscreen platform: messages, open and save dialogs
// come up in the window's dark palette and flat style, messages with our level icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include "gui/qt/dialogs.h"
#include "gui/qt/platform.h"
#include "gui/test.h"

namespace {

using namespace gui;

// The one dialog of type D open at top level, if any.
template <class D>
D* open_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<D*>(w); d && !w->isHidden()) return d;
  }
  return nullptr;
}

void expect_dark(const QWidget& w) {
  EXPECT_LT(w.palette().color(QPalette::Window).lightness(), 64);
  EXPECT_LT(w.palette().color(QPalette::Base).lightness(), 64);
  EXPECT_GT(w.palette().color(QPalette::WindowText).lightness(), 192);
  EXPECT_EQ(w.style()->name().toLower(), "fusion");
}

// True when some pixel of `pixmap` is opaque and close to `rgb`.
bool shows_color(const QPixmap& pixmap, QRgb rgb) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 200 && std::abs(c.red() - qRed(rgb)) < 8 &&
          std::abs(c.green() - qGreen(rgb)) < 8 && std::abs(c.blue() - qBlue(rgb)) < 8)
        return true;
    }
  return false;
}

class QtDialogs : public testing::Test {
 protected:
  QtDialogs() {
    test::ensure_qt();
    platform = qt::create_platform(app, argc, argv);
  }
  ~QtDialogs() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) w->close();
    QApplication::processEvents();
  }
  int argc = 1;
  char name[8] = "orvane";
  char* argv[2] = {name, nullptr};
  App app;
  std::unique_ptr<Platform> platform;
};

TEST_F(QtDialogs, MessagesAreDarkWithTheLevelsIcon) {
  const struct {
    PromptLevel level;
    QRgb color;
  } cases[] = {{PromptLevel::Warning, 0xE1AE20},
               {PromptLevel::Critical, 0xF0646E},
               {PromptLevel::Info, 0x6FA0F0}};
  for (const auto& c : cases) {
    PromptRequest request{c.level, "Something happened", "Details", {"OK", "Cancel"}};
    auto answer = platform->prompt(nullptr, request);
    auto* box = open_dialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    expect_dark(*box);
    EXPECT_TRUE(shows_color(box->iconPixmap(), c.color));
    box->close();
    QApplication::processEvents();
  }
}

// A message that asks about a command shows the command whole: a run without spaces
// wider than the box breaks where it meets the edge instead of running past it.
TEST_F(QtDialogs, AMessageBreaksARunWiderThanItsBoxInsteadOfCuttingIt) {
  const std::string run =
      "/opt/" + std::string(400, 'x') + "/server --flag=" + std::string(200, 'y');
  PromptRequest request{PromptLevel::Warning, "Let this start?", "Runs:\n" + run, {"Yes", "No"}};
  auto answer = platform->prompt(nullptr, request);
  auto* box = open_dialog<QMessageBox>();
  ASSERT_NE(box, nullptr);
  QApplication::processEvents();
  auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_NE(label, nullptr);
  EXPECT_LE(label->minimumSizeHint().width(), label->width());
  EXPECT_LE(label->width(), box->width());
  EXPECT_GT(label->heightForWidth(label->width()), 3 * label->fontMetrics().height());
  // The words are the request's; only break opportunities were added.
  EXPECT_EQ(label->text().remove(QChar(0x200B)).toStdString(), "Runs:\n" + run);
}

// Escape and the window's close button press the question's cancelling button, also
// where two buttons besides the first would each reject.
TEST_F(QtDialogs, EscapeAndClosingPressTheCancellingButton) {
  const struct {
    std::vector<std::string> buttons;
    std::optional<size_t> cancel;
    size_t pressed;
  } cases[] = {
      {{"Save", "Don't Save", "Cancel"}, std::nullopt, 2},
      {{"Overwrite", "Reload", "Cancel"}, 2, 2},
      {{"Remove", "Cancel"}, std::nullopt, 1},
      {{"Trust", "Don't Trust"}, 1, 1},
      {{"OK"}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    for (bool escape : {true, false}) {
      PromptRequest request{PromptLevel::Warning, "Save changes to \u201ca.txt\u201d?", "Details",
                            c.buttons};
      request.cancel_button = c.cancel;
      auto answer = platform->prompt(nullptr, request);
      auto* box = open_dialog<QMessageBox>();
      ASSERT_NE(box, nullptr);
      QApplication::processEvents();
      if (escape) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
      } else {
        box->close();
      }
      QApplication::processEvents();
      EXPECT_EQ(open_dialog<QMessageBox>(), nullptr) << c.buttons.front() << " " << escape;
      EXPECT_EQ(answer.try_take(), c.pressed) << c.buttons.front() << " " << escape;
    }
  }
}

// A question whose detail is longer than the screen is tall scrolls that detail in a
// window that fits the screen, its buttons in view; Enter presses the default button.
TEST_F(QtDialogs, ALongDetailScrollsInAWindowThatFitsTheScreen) {
  std::string detail = "/p/.mcp.json runs these commands on your computer:\n";
  for (int i = 0; i < 41; ++i)
    detail += "\nnode server-" + std::to_string(i) + ".js --port " + std::to_string(4000 + i) +
              "\n    in /home/u/project";
  PromptRequest request{PromptLevel::Warning,
                        "Let \u201cp\u201d start its MCP servers?",
                        detail,
                        {"Trust", "Don't Trust"}};
  request.default_button = 1;
  auto answer = platform->prompt(nullptr, request);
  auto* box = open_dialog<QMessageBox>();
  ASSERT_NE(box, nullptr);
  QApplication::processEvents();
  const QRect room = box->screen()->availableGeometry();
  EXPECT_LE(box->frameGeometry().height(), room.height());
  EXPECT_TRUE(room.contains(box->frameGeometry())) << room.height() << " " << box->height();
  for (QAbstractButton* b : box->buttons()) {
    EXPECT_TRUE(b->isVisible());
    const QRect at(b->mapTo(box, QPoint(0, 0)), b->size());
    EXPECT_TRUE(box->rect().contains(at)) << b->text().toStdString();
  }
  auto* shown = box->findChild<QPlainTextEdit*>("orvane_prompt_detail");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_GT(shown->verticalScrollBar()->maximum(), 0) << "it scrolls";
  EXPECT_EQ(shown->toPlainText().toStdString(), detail);

  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  QApplication::processEvents();
  EXPECT_EQ(answer.try_take(), 1u);

  // A short one keeps its plain layout.
  auto short_answer =
      platform->prompt(nullptr, PromptRequest{PromptLevel::Info, "Hi", "Short", {"OK"}});
  auto* plain = open_dialog<QMessageBox>();
  ASSERT_NE(plain, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(plain->findChild<QPlainTextEdit*>("orvane_prompt_detail"), nullptr);
}

TEST_F(QtDialogs, OpenAndSaveDialogsAreQtsOwnInTheDarkPalette) {
  auto paths = platform->prompt_for_paths(PathPromptOptions{});
  auto* open = open_dialog<QFileDialog>();
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->testOption(QFileDialog::DontUseNativeDialog));
  expect_dark(*open);
  open->close();
  QApplication::processEvents();

  auto saved = platform->prompt_for_new_path("/tmp", "untitled.txt");
  auto* save = open_dialog<QFileDialog>();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  expect_dark(*save);
}

}  // namespace
