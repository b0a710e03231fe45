/*
 * Asks Qt which font families exist and which one a generic name leads to, checking for the
 * application object before touching the font database.
 */
#include "platform/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace platform {
namespace {

bool have_gui_application() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

std::vector<std::string> installed_font_families() {
  if (!have_gui_application()) return {};
  std::vector<std::string> names;
  for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
  return names;
}

std::string generic_font_family(std::string_view generic) {
  if (!have_gui_application()) return {};
  // The generic name is requested as a family; the hint steers Qt's choice when no family matches
  // it.
  QFont font(QString::fromUtf8(generic.data(), static_cast<qsizetype>(generic.size())));
  if (generic == "monospace") font.setStyleHint(QFont::Monospace);
  if (generic == "sans-serif") font.setStyleHint(QFont::SansSerif);
  if (generic == "serif") font.setStyleHint(QFont::Serif);
  // QFontInfo reports the font actually matched, where QFont would repeat the requested name.
  return QFontInfo(font).family().toStdString();
}

}  // namespace platform
