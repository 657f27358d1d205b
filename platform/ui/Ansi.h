#pragma once
#include <QString>
#include <string>
#include <string_view>

// The application's text is Windows-1252; widgets hold Unicode. Conversion happens here only.
namespace qz::ui {

QString fromAnsi(std::string_view text);
// Characters with no Windows-1252 form become '?'.
std::string toAnsi(const QString& text);

} // namespace qz::ui
