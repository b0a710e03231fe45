#include "gui/qt/application.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/process_memory.h"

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
bool short_of_memory = false;

// The library loader's category: it says why a plug-in's libraries did not load only at
// debug level, heard while the application starts.
constexpr const char* kLibraryCategory = "qt.core.library";

[[noreturn]] void exit_out_of_memory() {
  std::fputs(kOutOfMemoryAtStart, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

void hold_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const std::string category = context.category ? context.category : "";
  const std::string_view prefix = "could not connect to display";
  const QByteArray utf8 = text.toUtf8();
  const std::string_view message(utf8.constData(), std::size_t(utf8.size()));
  if (category.starts_with("qt.qpa") && message.starts_with(prefix) && display_failure)
    *display_failure = std::string(message);
  // The system loader's words when there was no room to map a library.
  if (category == kLibraryCategory && (message.find("failed to map segment") != message.npos ||
                                       message.find("Cannot allocate memory") != message.npos))
    short_of_memory = true;
  if (type == QtFatalMsg) {
    // A window system out of reach for want of memory (its plug-in's libraries could not
    // be mapped, its connection not made) is no missing display.
    if (short_of_memory || platform::address_space_short()) exit_out_of_memory();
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
  const bool library_debug = QLoggingCategory(kLibraryCategory).isDebugEnabled();
  QLoggingCategory::setFilterRules(QString::fromUtf8(kLibraryCategory) + ".debug=true");
  std::unique_ptr<QApplication> application;
  try {
    application = std::make_unique<QApplication>(argc, argv);
  } catch (const std::bad_alloc&) {
    exit_out_of_memory();
  }
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(before);
  held = nullptr;
  display_failure = nullptr;
  for (const StartMessage& m : messages) {
    // The loader's words were asked for here, not by the user.
    if (m.category == kLibraryCategory && m.type == QtDebugMsg && !library_debug) continue;
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    if (before)
      before(m.type, context, m.text);
    else
      qt_message_output(m.type, context, m.text);
  }
  return application;
}

}  // namespace gui::qt
