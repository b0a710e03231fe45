/*
 * Hashes exactly the bytes given, NULs included, through a view that spares copying them into a
 * QByteArray first.
 */
#include "platform/digest.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace platform {

std::string sha256_hex(std::string_view data) {
  QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

}  // namespace platform
