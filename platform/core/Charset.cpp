/*
 * Converts bytes in place by table lookup between Windows-1252 and CP437. Each direction has its
 * own 256-entry table, filled through iconv on the first call that needs it and then kept.
 */
#include "platform/core/Charset.h"

#include <array>
#include <iconv.h>

namespace qz {
namespace {

using Table = std::array<uint8_t, 256>;

// Builds a byte-to-byte table once, through iconv, from one single-byte set to the other.
Table buildTable(const char* from, const char* to) {
    Table table{};
    iconv_t cd = iconv_open(to, from);
    for (int b = 0; b < 256; ++b) {
        // Bytes below 0x80 map to themselves without iconv. The others start as '?', which stays
        // when no converter opens or the result is not exactly one byte.
        table[b] = b < 0x80 ? static_cast<uint8_t>(b) : '?';
        if (b < 0x80 || cd == reinterpret_cast<iconv_t>(-1)) continue;
        char in = static_cast<char>(b);
        char out[8];
        char* ip = &in;
        char* op = out;
        size_t il = 1, ol = sizeof out;
        // Puts the converter back in its initial state, so one byte's failure cannot affect the
        // next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && op - out == 1)
            table[b] = static_cast<uint8_t>(out[0]);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return table;
}

const Table& toOem() {
    static const Table t = buildTable("WINDOWS-1252", "CP437");
    return t;
}

const Table& toAnsi() {
    static const Table t = buildTable("CP437", "WINDOWS-1252");
    return t;
}

void apply(const Table& t, uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) bytes[i] = t[bytes[i]];
}

} // namespace

void ansiToOem(uint8_t* bytes, size_t length) { apply(toOem(), bytes, length); }
void oemToAnsi(uint8_t* bytes, size_t length) { apply(toAnsi(), bytes, length); }

} // namespace qz
