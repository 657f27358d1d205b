#include "tools/qzdata/SbyFieldText.h"

#include "platform/core/Text.h"

#include <charconv>
#include <cstring>

namespace qz::qzdata {
namespace {

using sby::SbyField;

bool shown(const SbyField& field) {
    return !field.liesOver && field.type != 22;
}

template <typename T> std::string number(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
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

std::string elementText(const SbyField& field, const uint8_t* at, size_t size) {
    switch (field.type) {
    case 1:
        return number<uint8_t>(at);
    case 2:
        return number<int16_t>(at);
    case 3:
        return number<uint16_t>(at);
    case 6:
        return number<int32_t>(at);
    case 7:
        return number<uint32_t>(at);
    case 8:
        return number<float>(at);
    case 9:
        return number<double>(at);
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

std::string fieldText(const SbyField& field, std::span<const uint8_t> record) {
    const size_t elements = field.elements ? field.elements : 1;
    const size_t size = field.totalSize / elements;
    std::string text;
    for (size_t i = 0; i < elements; ++i) {
        const size_t at = field.offset + i * size;
        if (size == 0 || at + size > record.size()) break;
        if (i) text += ';';
        text += elementText(field, record.data() + at, size);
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

std::vector<std::string> recordCells(const sby::SbyTableDef& def, std::span<const uint8_t> record) {
    std::vector<std::string> cells;
    for (const SbyField& field : def.fields)
        if (shown(field)) cells.push_back(fieldText(field, record));
    for (const sby::SbyMemo& memo : def.memos)
        cells.emplace_back(clip(std::string_view(memo.buffer.data(), memo.buffer.size())));
    return cells;
}

} // namespace qz::qzdata
