#include "module_parts.h"

#include <QLocale>

#include "widgets_qt.h"

namespace platform::gui {

std::string formattedDataSize(std::int64_t bytes, const std::string& localeIdentifier) {
  const QLocale locale = localeIdentifier.empty() ? QLocale::c() : QLocale(qt::toQString(localeIdentifier));
  if (bytes < 0) bytes = 0;
  // Below a kilobyte Qt writes the word "bytes", untranslated; the symbol
  // reads the same in every language.
  if (bytes < 1000) return qt::toStdString(locale.toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" B"));
  return qt::toStdString(locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat));
}

}  // namespace platform::gui
