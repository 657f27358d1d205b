/*
 * Maps between Windows-1252 bytes and UTF-16, one byte to one code unit in both directions. Only
 * 0x80 to 0x9F needs kHigh; elsewhere byte and code unit are the same number, so a string from
 * fromAnsi comes back unchanged through toAnsi.
 */
#include "platform/ui/Ansi.h"

#include <array>

namespace qz::ui {

namespace {
// 0x80..0x9F; 0 marks the five bytes Windows-1252 leaves undefined (kept as C1 controls).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QString fromAnsi(std::string_view text) {
    QString out;
    out.reserve(qsizetype(text.size()));
    for (unsigned char c : text) {
        char16_t u = c;
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80]) u = kHigh[c - 0x80];
        out.append(QChar(u));
    }
    return out;
}

std::string toAnsi(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            byte = char(u);
        } else {
            // Zero entries cannot match, as u is at least 0x80 here; U+20AC is found at index 0
            // and becomes byte 0x80.
            for (size_t i = 0; i < kHigh.size(); ++i)
                if (kHigh[i] == u) byte = char(0x80 + i);
            if (u >= 0x80 && u < 0xA0 && !kHigh[u - 0x80]) byte = char(u);
        }
        out.push_back(byte);
    }
    return out;
}

} // namespace qz::ui
