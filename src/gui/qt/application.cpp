#include "gui/qt/application.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace gui::qt {

namespace {

// The toolkit's messages while the application object starts: held back, and handed to
// the handler before ours once it has started, so a failure prints one line of our own.
struct StartMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<StartMessage>* held = nullptr;
std::string* display_failure = nullptr;

void hold_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const std::string category = context.category ? context.category : "";
  const std::string_view prefix = "could not connect to display";
  const QByteArray utf8 = text.toUtf8();
  const std::string_view message(utf8.constData(), std::size_t(utf8.size()));
  if (category.starts_with("qt.qpa") && message.starts_with(prefix) && display_failure)
    *display_failure = std::string(message);
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string line =
        no_display_message(display_failure ? *display_failure : "", display, wayland) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (held) held->push_back({type, category, text});
}

}  // namespace

std::string no_display_message(std::string_view failure, const char* display,
                               const char* wayland_display) {
  std::string line = "Orvane needs a graphical display: ";
  // The toolkit names no display when DISPLAY is unset.
  while (!failure.empty() && failure.back() == ' ') failure.remove_suffix(1);
  if (failure == "could not connect to display") failure = {};
  const bool no_display = display == nullptr || *display == '\0';
  const bool no_wayland = wayland_display == nullptr || *wayland_display == '\0';
  if (!failure.empty())
    line += failure;
  else if (no_display && no_wayland)
    line += "neither DISPLAY nor WAYLAND_DISPLAY is set";
  else
    line += "the window system could not be reached";
  return line + ".";
}

std::unique_ptr<QApplication> create_application(int& argc, char** argv) {
  std::vector<StartMessage> messages;
  std::string failure;
  held = &messages;
  display_failure = &failure;
  const QtMessageHandler before = qInstallMessageHandler(hold_start_message);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(before);
  held = nullptr;
  display_failure = nullptr;
  for (const StartMessage& m : messages) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    if (before)
      before(m.type, context, m.text);
    else
      qt_message_output(m.type, context, m.text);
  }
  return application;
}

}  // namespace gui::qt
