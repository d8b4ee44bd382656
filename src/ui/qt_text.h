// The one place where our UTF-8 std::string texts become Qt strings and back.
#pragma once

#include <QString>
#include <string>

namespace tolvek {

inline QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace tolvek
