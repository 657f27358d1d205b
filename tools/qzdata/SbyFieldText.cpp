#include "tools/qzdata/SbyFieldText.h"

#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace qz::qzdata {
namespace {

using sby::SbyField;

// Names and cells must both use this filter; if only one of them did, the columns would shift
// against their headings.
bool shown(const SbyField& field) {
    return !field.liesOver && field.type != 22;
}

std::string hexBytes(const uint8_t* at, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[at[i] >> 4];
        out += digits[at[i] & 15];
    }
    return out;
}

// A damaged definition may give a number fewer bytes than its type takes: those show as bytes.
template <typename T> std::string number(const uint8_t* at, size_t size) {
    if (size < sizeof(T)) return hexBytes(at, size);
    T value;
    std::memcpy(&value, at, sizeof value);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

enum class Meaning { Value, Date, Time };

// The stored definition gives a long no picture, so its meaning comes from its name: the
// application calls its dates ...DATE or DATE... and its times ...TIME or TIME..., after the
// file prefix; the one it names otherwise is listed.
struct NamedMeaning {
    std::string_view field;
    Meaning meaning;
};
constexpr NamedMeaning kNamedMeanings[] = {{"CUS:CONTACTAGAIN", Meaning::Date}};

Meaning meaningOf(const SbyField& field) {
    // Only type 6 can be a date or time; other types show their plain value whatever they are
    // called.
    if (field.type != 6) return Meaning::Value;
    for (const NamedMeaning& named : kNamedMeanings)
        if (field.name == named.field) return named.meaning;
    // Without a colon find gives npos, and npos + 1 is 0, so the whole name is kept. ORD:SHIPDATE
    // becomes SHIPDATE and counts as a date.
    const std::string name = upper(field.name.substr(field.name.find(':') + 1));
    const auto says = [&](std::string_view word) {
        return name.starts_with(word) || name.ends_with(word);
    };
    // DATE is tested before TIME, so a name that fits both, such as DATETIME, is taken as a date.
    if (says("DATE")) return Meaning::Date;
    if (says("TIME")) return Meaning::Time;
    return Meaning::Value;
}

constexpr int32_t kHundredthsPerDay = 24 * 60 * 60 * 100;

// 0 is no date or time and stays blank; a serial no date or time can have shows as stored.
std::string serialText(Meaning meaning, int32_t serial) {
    if (serial == 0) return {};
    char text[32];
    if (meaning == Meaning::Date) {
        const CivilDate date = civilDate(serial);
        // Year 0 is how civilDate answers for a serial outside its range.
        if (date.year == 0) return std::to_string(serial);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
        return text;
    }
    if (serial < 0 || serial > kHundredthsPerDay) return std::to_string(serial);
    // Times count from 1, which is midnight, so that 0 can mean no time. Serial 4500001 gives h =
    // 4500000, or 45000 seconds, shown as 12:30:00; the last one, 8640000, gives 23:59:59.99.
    const int32_t h = serial - 1;
    const int hundredths = h % 100;
    const int seconds = h / 100;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    std::string out = text;
    if (hundredths != 0) {
        std::snprintf(text, sizeof text, ".%02d", hundredths);
        out += text;
    }
    return out;
}

std::string elementText(const SbyField& field, const uint8_t* at, size_t size, bool raw) {
    if (const Meaning meaning = meaningOf(field);
        meaning != Meaning::Value && !raw && size == sizeof(int32_t)) {
        int32_t serial;
        std::memcpy(&serial, at, sizeof serial);
        return serialText(meaning, serial);
    }
    switch (field.type) {
    case 1:
        return number<uint8_t>(at, size);
    case 2:
        return number<int16_t>(at, size);
    case 3:
        return number<uint16_t>(at, size);
    case 6:
        return number<int32_t>(at, size);
    case 7:
        return number<uint32_t>(at, size);
    case 8:
        return number<float>(at, size);
    case 9:
        return number<double>(at, size);
    case 18:
        return std::string(clip(std::string_view(reinterpret_cast<const char*>(at), size)));
    case 19:
        return std::string(reinterpret_cast<const char*>(at),
                           strnlen(reinterpret_cast<const char*>(at), size));
    case 20:
        return std::string(reinterpret_cast<const char*>(at) + 1,
                           std::min<size_t>(at[0], size - 1));
    default:
        return hexBytes(at, size);
    }
}

std::string fieldText(const SbyField& field, std::span<const uint8_t> record, bool raw) {
    // A field that is no array may have 0 elements and counts as one. Twelve bytes in 3 elements
    // make 4 bytes each, at offset, offset + 4 and offset + 8.
    const size_t elements = field.elements ? field.elements : 1;
    const size_t size = field.totalSize / elements;
    std::string text;
    for (size_t i = 0; i < elements; ++i) {
        const size_t at = field.offset + i * size;
        // An element that would reach past the record ends the list, so a short record gives fewer
        // elements but never part of one.
        if (size == 0 || at + size > record.size()) break;
        if (i) text += ';';
        text += elementText(field, record.data() + at, size, raw);
    }
    return text;
}

} // namespace

std::vector<std::string> columnNames(const sby::SbyTableDef& def) {
    std::vector<std::string> names;
    for (const SbyField& field : def.fields)
        if (shown(field)) names.push_back(field.name);
    for (const sby::SbyMemo& memo : def.memos)
        names.push_back(memo.secondName.value_or(memo.name.value_or("MEMO")));
    return names;
}

std::vector<std::string> recordCells(const sby::SbyTableDef& def, std::span<const uint8_t> record,
                                     bool raw) {
    std::vector<std::string> cells;
    for (const SbyField& field : def.fields)
        if (shown(field)) cells.push_back(fieldText(field, record, raw));
    // Memo text is not part of record, so def must hold the memo buffers that belong to the same
    // record.
    for (const sby::SbyMemo& memo : def.memos)
        cells.emplace_back(clip(std::string_view(memo.buffer.data(), memo.buffer.size())));
    return cells;
}

} // namespace qz::qzdata
