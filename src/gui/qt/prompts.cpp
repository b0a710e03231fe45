// The platform's prompts and path pickers: a message box with the request's buttons, the
// open and save file dialogs, each answering through its reply once the user chooses.
#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <utility>

#include "gui/qt/dialogs.h"
#include "gui/qt/platform_parts.h"

namespace gui::qt {

namespace {

// Qt's own file dialog, so that it takes the window's look; a desktop portal's would not.
void style_file_dialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  style_dialog(dialog);
}

}  // namespace

void open_prompt(const PromptRequest& r, ReplySender<size_t> tx) {
  auto* box = new_prompt_box();
  style_dialog(*box);
  box->setIconPixmap(prompt_icon(r.level, 40, box->devicePixelRatioF()));
  // A message box shows its words whole: long runs (paths, commands) break anywhere.
  box->setText(breakable_runs(QString::fromStdString(r.message)));
  if (r.detail) box->setInformativeText(breakable_runs(QString::fromStdString(*r.detail)));
  auto sender = std::make_shared<ReplySender<size_t>>(std::move(tx));
  std::vector<QAbstractButton*> buttons;
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    auto* b = box->addButton(QString::fromStdString(r.buttons[i]),
                             i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    buttons.push_back(b);
    if (r.default_button == i) box->setDefaultButton(b);
  }
  // Escape and the window's close button press the cancelling button: with more than
  // one rejecting button the box would otherwise find none and ignore both.
  const size_t cancel = r.cancelling();
  if (cancel < buttons.size()) box->setEscapeButton(buttons[cancel]);
  // Closing ends the dialog without a clicked button; it counts as the cancelling one.
  QObject::connect(box, &QDialog::finished, [sender, box, buttons, cancel] {
    size_t chosen = cancel;
    for (size_t i = 0; i < buttons.size(); ++i)
      if (box->clickedButton() == buttons[i]) chosen = i;
    if (chosen < buttons.size()) sender->send(chosen);
  });
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QObject::destroyed, [sender] { *sender = ReplySender<size_t>(); });
  box->open();
}

void open_path_picker(const PathPromptOptions& o,
                      ReplySender<std::vector<std::filesystem::path>> tx) {
  auto* dialog = new QFileDialog();
  style_file_dialog(*dialog);
  dialog->setFileMode(o.directories ? QFileDialog::Directory
                      : o.multiple  ? QFileDialog::ExistingFiles
                                    : QFileDialog::ExistingFile);
  if (o.prompt) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(*o.prompt));
  QStringList filters;
  for (const auto& [name, patterns] : o.filters) {
    QStringList all;
    for (const std::string& p : patterns) all << QString::fromStdString(p);
    filters << QString::fromStdString(name) + " (" + all.join(' ') + ")";
  }
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  auto sender = std::make_shared<ReplySender<std::vector<std::filesystem::path>>>(std::move(tx));
  QObject::connect(dialog, &QFileDialog::filesSelected, [sender](const QStringList& files) {
    std::vector<std::filesystem::path> out;
    for (auto& f : files) out.emplace_back(f.toStdString());
    sender->send(std::move(out));
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QObject::destroyed, [sender] { *sender = {}; });
  dialog->open();
}

void open_new_path_picker(const std::filesystem::path& dir, const std::string& name,
                          ReplySender<std::filesystem::path> tx) {
  auto* dialog = new QFileDialog(nullptr, QString(), QString::fromStdString((dir / name).string()));
  style_file_dialog(*dialog);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  auto sender = std::make_shared<ReplySender<std::filesystem::path>>(std::move(tx));
  QObject::connect(dialog, &QFileDialog::fileSelected, [sender](const QString& f) {
    sender->send(std::filesystem::path(f.toStdString()));
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QObject::destroyed, [sender] { *sender = {}; });
  dialog->open();
}

}  // namespace gui::qt
