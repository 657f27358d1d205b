#include "drivers/stormbay/KeyEncoding.h"

#include "platform/core/Charset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iconv.h>
#include <string_view>
#include <tuple>

namespace qz::sby {
namespace {

// ---------------------------------------------------------------------------------------------
// Upper case and collation. Both character sets share one alphabet, written in Unicode; each
// set's tables follow from the characters its bytes stand for (glibc iconv).

// A letter and its accented forms: capitals and small letters pair by position; the extras
// have no capital.
struct LetterFamily {
    std::u32string_view capitals;
    std::u32string_view smalls;
    std::u32string_view extras = U"";
};

// The order of the rows is the order of the letters. Capitals and small letters of a row must be
// equally many, because capitalOf takes the position in one as an index into the other.
constexpr LetterFamily alphabet[] = {
    {U"AÀÁÂÃÄÅ", U"aàáâãäå", U"ª"},
    {U"Æ", U"æ"},
    {U"B", U"b"},
    {U"CÇ", U"cç"},
    {U"DÐ", U"dð"},
    {U"EÈÉÊË", U"eèéêë"},
    {U"F", U"f", U"ƒ"},
    {U"G", U"g"},
    {U"H", U"h"},
    {U"IÌÍÎÏ", U"iìíîï"},
    {U"J", U"j"},
    {U"K", U"k"},
    {U"L", U"l"},
    {U"M", U"m"},
    {U"NÑ", U"nñ"},
    {U"OÒÓÔÕÖØ", U"oòóôõöø", U"º"},
    {U"Œ", U"œ"},
    {U"P", U"p"},
    {U"Q", U"q"},
    {U"R", U"r"},
    {U"SŠ", U"sš", U"ß"},
    {U"T", U"t"},
    {U"UÙÚÛÜ", U"uùúûü"},
    {U"V", U"v"},
    {U"W", U"w"},
    {U"X", U"x"},
    {U"YÝŸ", U"yýÿ"},
    {U"ZŽ", U"zž"},
    {U"Þ", U"þ"},
};

// Order of the classes of characters; within a class by rank, then by code.
enum Class : uint8_t { Zero, Control, Space, Symbol, Digit, Letter, Unmapped };

// Lies outside the Unicode range, so it matches no real character.
constexpr char32_t NoCharacter = 0xFFFFFFFF;

using CodeTable = std::array<char32_t, 256>;

CodeTable unicodeOf(const char* charsetName) {
    CodeTable table;
    table.fill(NoCharacter);
    const iconv_t cd = iconv_open("UTF-32LE", charsetName);
    for (int b = 0; b < 256; ++b) {
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            // Without a converter only the ASCII bytes get a character; the rest stay unmapped and
            // sort last.
            if (b < 0x80) table[b] = static_cast<char32_t>(b);
            continue;
        }
        char in = static_cast<char>(b);
        unsigned char out[4];
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        // Resets the converter, so a byte that failed leaves no state behind for the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // ol is 0 only when all four output bytes were filled, that is, when the byte gave exactly
        // one character.
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 0)
            table[b] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return table;
}

struct Place {
    Class cls;
    uint32_t rank;
};

// Gives the sort position of a character. In the row of E, the sixth, the base is 5 * 64 = 320: E
// is 320, e 321, È 322, è 323. A capital thus comes directly before its small letter, and all
// forms of E come before F at 384.
Place placeOf(char32_t c) {
    if (c == NoCharacter) return {Unmapped, 0};
    if (c == 0) return {Zero, 0};
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return {Control, c};
    if (c == U' ' || c == 0xA0) return {Space, c};
    if (c >= U'0' && c <= U'9') return {Digit, c};
    for (uint32_t f = 0; f < std::size(alphabet); ++f) {
        const LetterFamily& family = alphabet[f];
        // Steps of 64 leave room for 32 positions in a row before it would run into the next one.
        const uint32_t base = f * 64;
        if (auto i = family.capitals.find(c); i != std::u32string_view::npos)
            return {Letter, base + 2 * static_cast<uint32_t>(i)};
        if (auto i = family.smalls.find(c); i != std::u32string_view::npos)
            return {Letter, base + 2 * static_cast<uint32_t>(i) + 1};
        // Extras rank behind all pairs of the row: ß follows š, with an offset of 2 * (2 + 0) = 4.
        if (auto i = family.extras.find(c); i != std::u32string_view::npos)
            return {Letter, base + 2 * static_cast<uint32_t>(family.smalls.size() + i)};
    }
    return {Symbol, c};
}

char32_t capitalOf(char32_t c) {
    for (const LetterFamily& family : alphabet)
        if (auto i = family.smalls.find(c); i != std::u32string_view::npos)
            return family.capitals[i];
    return c;
}

struct CharsetTables {
    std::array<uint8_t, 256> upper{};
    std::array<uint8_t, 256> weight{};
    std::array<uint8_t, 256> foldedWeight{}; // the weight of the byte's capital
};

CharsetTables buildTables(const char* charsetName) {
    const CodeTable unicode = unicodeOf(charsetName);
    CharsetTables tables;

    std::array<Place, 256> places;
    std::array<uint8_t, 256> order{};
    for (int b = 0; b < 256; ++b) {
        places[b] = placeOf(unicode[b]);
        order[b] = static_cast<uint8_t>(b);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) {
        return std::tie(places[a].cls, places[a].rank) < std::tie(places[b].cls, places[b].rank);
    });
    for (int w = 0; w < 256; ++w) tables.weight[order[w]] = static_cast<uint8_t>(w);

    for (int b = 0; b < 256; ++b) {
        tables.upper[b] = static_cast<uint8_t>(b);
        const char32_t capital = capitalOf(unicode[b]);
        if (capital == unicode[b]) continue;
        const auto* found = std::find(unicode.begin(), unicode.end(), capital);
        if (found != unicode.end()) tables.upper[b] = static_cast<uint8_t>(found - unicode.begin());
    }
    for (int b = 0; b < 256; ++b) tables.foldedWeight[b] = tables.weight[tables.upper[b]];
    return tables;
}

// Each set's tables are built at its first use only: most files never use the other set.
const CharsetTables& tablesFor(SbyCharset charset) {
    if (charset == SbyCharset::Oem) {
        static const CharsetTables oem = buildTables("CP437");
        return oem;
    }
    static const CharsetTables ansi = buildTables("WINDOWS-1252");
    return ansi;
}

// ---------------------------------------------------------------------------------------------
// The encoding of one component, by the field's type.

enum class Encoding { Copy, Signed, Unsigned, Float, Packed, BlankPadded, ZeroEnded, Counted };
// How a field counts as blank: all bytes zero, all bytes spaces, or just the first byte zero,
// which for the string types that use it means an empty string.
enum class BlankRule { Zeros, Spaces, FirstZero };

struct TypeEncoding {
    uint8_t type;
    Encoding encoding;
    BlankRule blank;
};

constexpr TypeEncoding typeEncodings[] = {
    {2, Encoding::Signed, BlankRule::Zeros},         {6, Encoding::Signed, BlankRule::Zeros},
    {3, Encoding::Unsigned, BlankRule::Zeros},       {7, Encoding::Unsigned, BlankRule::Zeros},
    {8, Encoding::Float, BlankRule::Zeros},          {9, Encoding::Float, BlankRule::Zeros},
    {10, Encoding::Packed, BlankRule::Zeros},        {18, Encoding::BlankPadded, BlankRule::Spaces},
    {19, Encoding::ZeroEnded, BlankRule::FirstZero}, {20, Encoding::Counted, BlankRule::FirstZero},
    {22, Encoding::Copy, BlankRule::Spaces},
};
constexpr TypeEncoding otherTypes{0, Encoding::Copy, BlankRule::Zeros};

// Every type byte's encoding, looked up once per component of every key entry built.
constexpr auto encodingByType = [] {
    std::array<TypeEncoding, 256> byType{};
    byType.fill(otherTypes);
    for (const TypeEncoding& e : typeEncodings) byType[e.type] = e;
    return byType;
}();

const TypeEncoding& encodingOf(uint8_t type) {
    return encodingByType[type];
}

// The field's bytes of the image, zero past the image's end.
void copyField(std::span<const uint8_t> image, size_t offset, std::span<uint8_t> out) {
    // An image of 10 bytes and a field of 4 at offset 8 give 2 copied bytes and 2 zeros. The
    // offset is limited as well, so that the start never lies beyond the image's end.
    const size_t available =
        offset < image.size() ? std::min(out.size(), image.size() - offset) : 0;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(std::min(offset, image.size())),
                available, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available), out.end(), uint8_t{0});
}

void invert(std::span<uint8_t> bytes) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
}

// Transforms the copied field bytes in place; returns whether the value is a negative
// floating-point or decimal value, whose bytes invert unless the part is descending.
bool encodeInPlace(Encoding encoding, std::span<uint8_t> v, bool caseInsensitive,
                   SbyCharset charset) {
    const bool isString = encoding == Encoding::BlankPadded || encoding == Encoding::ZeroEnded ||
                          encoding == Encoding::Counted;
    bool negative = false;
    switch (encoding) {
    case Encoding::Copy:
    case Encoding::BlankPadded:
        break;
    case Encoding::Signed:
        // Brings the highest byte to the front and flips the sign bit, which moves negative values
        // below the others. In four bytes -1 becomes 7F FF FF FF, 0 becomes 80 00 00 00 and 1
        // becomes 80 00 00 01.
        std::reverse(v.begin(), v.end());
        if (!v.empty()) v[0] ^= 0x80;
        break;
    case Encoding::Unsigned:
        std::reverse(v.begin(), v.end());
        break;
    case Encoding::Float:
        std::reverse(v.begin(), v.end());
        if (v.empty()) break;
        // The sign is noted, then the bit is set for both signs; inverting a negative value later
        // clears it and also turns the order of the magnitudes. As 4-byte values 1.0 gives BF 80
        // 00 00, -1.0 gives 40 7F FF FF and -2.0 gives 3F FF FF FF.
        negative = v[0] & 0x80;
        v[0] |= 0x80;
        break;
    case Encoding::Packed:
        if (v.empty()) break;
        // Any non-zero high half of the first byte means negative. The digits already stand
        // highest first, so nothing is reversed: 00 05 becomes 80 05, and 10 05 becomes 80 05 and
        // then 7F FA once inverted.
        negative = v[0] & 0xF0;
        if (negative) v[0] &= 0x0F;
        v[0] ^= 0x80;
        break;
    case Encoding::ZeroEnded: {
        const auto end = std::find(v.begin(), v.end(), uint8_t{0});
        // Clears what is left behind the end, so that equal strings give equal keys.
        std::fill(end, v.end(), uint8_t{0});
        break;
    }
    case Encoding::Counted: {
        if (v.empty()) break;
        // The first byte is the length; the cap keeps a length larger than the field from reading
        // past it. In a field of 5 bytes, 3 A B C x becomes A B C 0 0.
        const size_t used = std::min<size_t>(v[0], v.size() - 1);
        std::copy_n(v.begin() + 1, used, v.begin());
        std::fill(v.begin() + static_cast<std::ptrdiff_t>(used), v.end(), uint8_t{0});
        break;
    }
    }
    // Runs after the padding is in place. The zero byte has weight 0, the lowest, so AB sorts
    // before ABC.
    if (isString) collateString(v, caseInsensitive, charset);
    return negative;
}

bool isBlankField(const TypeEncoding& rule, std::span<const uint8_t> image, const SbyField& field) {
    const size_t start = std::min<size_t>(field.offset, image.size());
    const auto bytes =
        image.subspan(start, std::min<size_t>(field.totalSize, image.size() - start));
    const bool complete = bytes.size() == field.totalSize; // missing bytes read as zero
    switch (rule.blank) {
    case BlankRule::Spaces:
        // A field cut off by the image's end is not blank here, because its missing bytes read as
        // zeros and not as spaces.
        return complete &&
               std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == ' '; });
    case BlankRule::FirstZero:
        return bytes.empty() || bytes[0] == 0;
    case BlankRule::Zeros:
        break;
    }
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

SbyCharset charsetOf(uint8_t declarationAttributes) {
    return declarationAttributes & fileattr::OemStrings ? SbyCharset::Oem : SbyCharset::Ansi;
}

uint8_t upperCase(SbyCharset charset, uint8_t byte) {
    return tablesFor(charset).upper[byte];
}

uint8_t collationWeight(SbyCharset charset, uint8_t byte) {
    return tablesFor(charset).weight[byte];
}

void collateString(std::span<uint8_t> bytes, bool caseInsensitive, SbyCharset charset) {
    if (charset == SbyCharset::Oem) ansiToOem(bytes.data(), bytes.size());
    const CharsetTables& tables = tablesFor(charset);
    const auto& weight = caseInsensitive ? tables.foldedWeight : tables.weight;
    // Text fields are mostly padding: the run of equal bytes that ends them, found eight
    // bytes at a time, takes its weight at once.
    size_t end = bytes.size();
    if (end == 0) return;
    const uint8_t last = bytes[end - 1];
    const uint64_t run = 0x0101010101010101ULL * last;
    for (uint64_t w = 0; end >= sizeof w; end -= sizeof w) {
        std::memcpy(&w, bytes.data() + end - sizeof w, sizeof w);
        if (w != run) break;
    }
    while (end > 0 && bytes[end - 1] == last) --end;
    std::memset(bytes.data() + end, weight[last], bytes.size() - end);
    for (size_t i = 0; i < end; ++i) bytes[i] = weight[bytes[i]];
}

// The length depends only on the definition, so each value of a key has the same size, and values
// compare component by component without separators.
size_t keyValueSize(const SbyTableDef& def, const SbyKey& key) {
    size_t size = 0;
    for (const SbyKeyPart& part : key.parts) size += def.fields[part.field].totalSize;
    return size;
}

Bytes encodeKeyValue(const SbyTableDef& def, const SbyKey& key, std::span<const uint8_t> image,
                     SbyCharset charset) {
    Bytes value(keyValueSize(def, key));
    encodeKeyValueInto(def, key, image, charset, value);
    return value;
}

void encodeKeyValueInto(const SbyTableDef& def, const SbyKey& key, std::span<const uint8_t> image,
                        SbyCharset charset, std::span<uint8_t> out) {
    const bool caseInsensitive = key.attributes & sbykey::CaseInsensitive;
    size_t at = 0;
    for (const SbyKeyPart& part : key.parts) {
        const SbyField& field = def.fields[part.field];
        const std::span<uint8_t> v = out.subspan(at, field.totalSize);
        copyField(image, field.offset, v);
        const bool negative =
            encodeInPlace(encodingOf(field.type).encoding, v, caseInsensitive, charset);
        if (negative != part.descending) invert(v);
        at += field.totalSize;
    }
}

bool isBlankEntry(const SbyTableDef& def, const SbyKey& key, std::span<const uint8_t> image) {
    // One component that is not blank keeps the entry. A key without components counts as blank.
    return std::all_of(key.parts.begin(), key.parts.end(), [&](const SbyKeyPart& part) {
        const SbyField& field = def.fields[part.field];
        return isBlankField(encodingOf(field.type), image, field);
    });
}

namespace {

// An entry's bytes around room for a value of valueSize bytes: T, k (as keyEntryPrefix makes
// them), the value, then R, which belongs to the key when the key has duplicates and is the
// data otherwise. The key's length.
size_t layOutEntry(const SbyId& table, const SbyKey& key, size_t valueSize, const SbyId& record,
                   std::string& out) {
    constexpr size_t prefix = sizeof(SbyId) + 1;
    out.resize(prefix + valueSize + sizeof(SbyId));
    char* p = out.data();
    std::memcpy(p, table.data(), sizeof(SbyId));
    p[sizeof(SbyId)] = char(key.number);
    std::memcpy(p + prefix + valueSize, record.data(), sizeof(SbyId));
    return prefix + valueSize + (key.allowsDuplicates() ? sizeof(SbyId) : 0);
}

std::span<uint8_t> valueRoom(std::string& entry, size_t valueSize) {
    return {reinterpret_cast<uint8_t*>(entry.data()) + sizeof(SbyId) + 1, valueSize};
}

SbyKeyEntry splitEntry(const std::string& bytes, size_t keyLength) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    return {Bytes(p, p + keyLength), Bytes(p + keyLength, p + bytes.size())};
}

} // namespace

SbyKeyEntry makeEntry(const SbyId& table, const SbyKey& key, std::span<const uint8_t> value,
                      const SbyId& record) {
    std::string bytes;
    const size_t keyLength = layOutEntry(table, key, value.size(), record, bytes);
    if (!value.empty())
        std::memcpy(valueRoom(bytes, value.size()).data(), value.data(), value.size());
    return splitEntry(bytes, keyLength);
}

std::optional<SbyKeyEntry> buildEntry(const SbyTableDef& def, const SbyKey& key,
                                      std::span<const uint8_t> image, const SbyId& table,
                                      const SbyId& record, SbyCharset charset) {
    std::string bytes;
    const auto keyLength = buildEntryInto(def, key, image, table, record, charset, bytes);
    if (!keyLength) return std::nullopt;
    return splitEntry(bytes, *keyLength);
}

std::optional<size_t> buildEntryInto(const SbyTableDef& def, const SbyKey& key,
                                     std::span<const uint8_t> image, const SbyId& table,
                                     const SbyId& record, SbyCharset charset, std::string& out) {
    if ((key.attributes & sbykey::OmitBlank) && isBlankEntry(def, key, image)) return std::nullopt;
    const size_t valueSize = keyValueSize(def, key);
    const size_t keyLength = layOutEntry(table, key, valueSize, record, out);
    encodeKeyValueInto(def, key, image, charset, valueRoom(out, valueSize));
    return keyLength;
}

} // namespace qz::sby
