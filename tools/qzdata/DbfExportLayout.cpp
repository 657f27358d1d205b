/*
 * Plans how an SBY table becomes a DBF table, builds the driver declaration for it and converts
 * records into its buffer. planColumns makes the column list, fitValues widens the real columns
 * for each record it is shown, and build fixes the lengths and lays out descriptor, keys and
 * memos. copyRecord then fills the declared record. Values must be fitted before build, because
 * lengths are settled there, and the same column list in the same order must go to build and
 * copyRecord, which pair columns with offsets by position.
 */
#include "tools/qzdata/DbfExportLayout.h"

#include "drivers/dbase3/Dbase3.h"
#include "platform/core/Operations.h"
#include "tools/qzdata/DbfFieldNames.h"
#include "tools/qzdata/ImportedTable.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qz::qzdata {
namespace {

using sby::SbyField;
using Kind = ExportColumn::Kind;

// The usual shape of a real (N 9.2) and the most a DBF N field takes.
constexpr uint16_t kRealIntegerDigits = 6;
constexpr uint16_t kRealDecimals = 2;
constexpr uint16_t kMaxNumberLength = 19;
constexpr uint16_t kMaxDecimals = 15;
constexpr uint16_t kMaxTextLength = 254;
constexpr size_t kMaxKeyLength = 100; // characters of an index entry

// Type codes written into the descriptor. As field types, the same numbers are read here as an
// 8-byte real, a signed 32-bit integer and text of fixed length.
constexpr uint8_t kReal = 9;
constexpr uint8_t kLong = 6;
constexpr uint8_t kString = 18;

// Characters of the widest value of each whole-number type, sign included.
uint16_t integerLength(uint8_t type) {
    // Type 2 needs 6 characters for "-32768", type 3 only 5 for "65535". The 0 for other types
    // tells shapeOf that the field is no whole number.
    switch (type) {
    case 1:
        return 3;
    case 2:
        return 6;
    case 3:
        return 5;
    case 6:
        return 11;
    case 7:
        return 10;
    default:
        return 0;
    }
}

// Copies the bytes because a field may start at any offset in the record, where reading through a
// cast pointer could be misaligned. The caller must have sizeof(T) bytes at that place.
template <typename T> T valueAt(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A double holds each of these integer types and a float exactly, so nothing is lost. Other codes
// are read as 8 bytes, so only types that shapeOf made Integer or Real may come here.
double numberAt(uint8_t type, const uint8_t* at) {
    switch (type) {
    case 1:
        return *at;
    case 2:
        return valueAt<int16_t>(at);
    case 3:
        return valueAt<uint16_t>(at);
    case 6:
        return valueAt<int32_t>(at);
    case 7:
        return valueAt<uint32_t>(at);
    case 8:
        return valueAt<float>(at);
    default:
        return valueAt<double>(at);
    }
}

// The value in the shortest fixed notation that reads back as the same value of its type.
std::string shortestText(uint8_t type, const uint8_t* at) {
    char text[400];
    // A float is written as a float: 0.1f gives "0.1", but widened to double first it would give
    // "0.10000000149011612" and ask for far too many decimals. The buffer has room for the longest
    // results, a little over 300 characters.
    const auto end = type == 8 ? std::to_chars(text, text + sizeof text, valueAt<float>(at),
                                               std::chars_format::fixed)
                               : std::to_chars(text, text + sizeof text, valueAt<double>(at),
                                               std::chars_format::fixed);
    return std::string(text, end.ptr);
}

// Takes what follows the last colon: "CUS:NAME" gives "NAME", and a name without a colon is kept
// whole.
std::string columnName(const std::string& declared) {
    const size_t colon = declared.rfind(':');
    return colon == std::string::npos ? declared : declared.substr(colon + 1);
}

std::string memoName(const sby::SbyMemo& memo) {
    return columnName(memo.name.value_or(memo.secondName.value_or("MEMO")));
}

// The column kind and length of one element of a field; 0, 79 or 47.
int shapeOf(const SbyField& field, uint16_t size, ExportColumn& column) {
    column.type = field.type;
    column.size = size;
    // A length of 0 falls through to the switch. Real columns get only a starting shape there;
    // their length stays open until settleReal.
    if (const uint16_t length = integerLength(field.type)) {
        column.kind = Kind::Integer;
        column.length = length;
        return err::None;
    }
    switch (field.type) {
    case 8:
    case 9:
        column.kind = Kind::Real;
        column.integerDigits = kRealIntegerDigits;
        column.decimals = kRealDecimals;
        return err::None;
    case 18:
    case 19:
    case 20:
        column.kind = Kind::Text;
        // Type 20 has its character count in the first byte, so a field of 31 bytes holds 30
        // characters. A size of 0 wraps to 65535 and is refused by the limit below.
        column.length = field.type == 20 ? uint16_t(size - 1) : size;
        return column.length >= 1 && column.length <= kMaxTextLength ? err::None
                                                                     : err::DeclarationMismatch;
    default:
        return err::UnsupportedType;
    }
}

// The final length and decimals of a real column: its values' shape, within what N takes.
void settleReal(ExportColumn& column) {
    uint16_t decimals = std::min(column.decimals, kMaxDecimals);
    const uint16_t integer = column.integerDigits;
    // Whole digits go before decimals, and the point takes one place. With 10 whole digits and 12
    // decimals, 23 places are too many, so 8 decimals remain and the length is 19. With 18 whole
    // digits there is no room for point and decimal, so the column gets none.
    if (integer + 1 + decimals > kMaxNumberLength)
        decimals = integer + 1 < kMaxNumberLength ? uint16_t(kMaxNumberLength - 1 - integer) : 0;
    column.decimals = decimals;
    column.length =
        decimals ? uint16_t(integer + 1 + decimals) : std::min<uint16_t>(integer, kMaxNumberLength);
}

// The declared name: the column's name, with a type suffix for the numbers.
std::string declaredName(const ExportColumn& column) {
    // The suffix carries the digits the descriptor's type code cannot: "QTY=N(6)" or
    // "PRICE=N(9,2)".
    switch (column.kind) {
    case Kind::Integer:
        return column.name + "=N(" + std::to_string(column.length) + ")";
    case Kind::Real:
        return column.name + "=N(" + std::to_string(column.length) + "," +
               std::to_string(column.decimals) + ")";
    default:
        return column.name;
    }
}

// A key of more characters than an index entry holds keeps its first 100: its expression,
// given with the index name, cuts the component that reaches past them and leaves out the
// rest. Empty for a key that fits, whose expression the driver makes.
std::string cutKeyExpression(const std::vector<ExportColumn>& columns,
                             const std::vector<int16_t>& parts) {
    std::vector<std::pair<std::string, uint16_t>> texts; // each component as text, its length
    size_t total = 0;
    for (const int16_t part : parts) {
        // Parts are column numbers counted from 1, negative for descending, so the absolute value
        // less 1 is the position. The columns must be the settled ones, since a real has no final
        // length before that.
        const ExportColumn& column = columns[size_t(std::abs(part) - 1)];
        if (column.kind == Kind::Text)
            texts.emplace_back(column.name, column.length);
        else
            texts.emplace_back("STR(" + column.name + "," + std::to_string(column.length) + "," +
                                   std::to_string(column.decimals) + ")",
                               column.length);
        total += column.length;
    }
    if (total <= kMaxKeyLength ||
        (parts.size() == 1 && columns[size_t(std::abs(parts[0]) - 1)].kind != Kind::Text))
        return {};
    std::string expression;
    // Components of 60 and 50 characters make 110, so the first is used whole, leaving 40, and the
    // result is "=C[A+LEFT(B,40)]". Any component after that finds no room and is left out.
    size_t room = kMaxKeyLength;
    for (const auto& [text, length] : texts) {
        if (room == 0) break;
        if (!expression.empty()) expression += '+';
        expression += length <= room ? text : "LEFT(" + text + "," + std::to_string(room) + ")";
        room -= std::min<size_t>(room, length);
    }
    return "=C[" + expression + "]";
}

// Low byte first: 300, which is 0x012C, is stored as 2C 01.
void putWord(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(uint8_t(value & 0xFF));
    bytes.push_back(uint8_t(value >> 8));
}

} // namespace

// Memo columns come after all field columns. At the first field that has no DBF form, its name
// goes into field and the error is returned; out then holds a partial list without names.
int planColumns(const sby::SbyTableDef& def, std::vector<ExportColumn>& out, std::string& field) {
    out.clear();
    std::vector<std::string> wanted;
    for (const SbyField& f : def.fields) {
        if (f.liesOver || f.type == 22) continue;
        // An element count of 0 means a single value. An array becomes one column per element: 40
        // bytes in 4 elements give size 10 and starts at 0, 10, 20 and 30 past the field's offset.
        const uint16_t elements = f.elements ? f.elements : 1;
        const uint16_t size = uint16_t(f.totalSize / elements);
        for (uint16_t i = 0; i < elements; ++i) {
            ExportColumn column;
            if (const int rc = shapeOf(f, size, column)) {
                field = f.name;
                return rc;
            }
            column.from = uint16_t(f.offset + i * size);
            out.push_back(column);
            const std::string name = columnName(f.name);
            wanted.push_back(elements == 1 ? name : elementDbfName(name, i + 1u));
        }
    }
    for (size_t m = 0; m < def.memos.size(); ++m) {
        ExportColumn column;
        column.kind = Kind::Memo;
        column.memo = m;
        out.push_back(column);
        wanted.push_back(memoName(def.memos[m]));
    }
    // Names are made unique in one call over fields, array elements and memos, so that a memo
    // cannot end up with a field's name.
    const std::vector<std::string> names = uniqueDbfNames(wanted);
    for (size_t i = 0; i < out.size(); ++i) out[i].name = names[i];
    return err::None;
}

// Call it for each record to be exported. The shape only grows: "-1234567.125" turns 6 whole
// places and 2 decimals into 8, with the minus sign counted, and 3, which build declares as
// N(12,3). A column reaching past the end of the record is passed over.
void fitValues(std::vector<ExportColumn>& columns, std::span<const uint8_t> record) {
    for (ExportColumn& column : columns) {
        if (column.kind != Kind::Real || column.from + column.size > record.size()) continue;
        const std::string text = shortestText(column.type, record.data() + column.from);
        const size_t point = text.find('.');
        const size_t integer = point == std::string::npos ? text.size() : point;
        const size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
        column.integerDigits = uint16_t(std::max<size_t>(column.integerDigits, integer));
        column.decimals =
            uint16_t(std::min<size_t>(std::max<size_t>(column.decimals, decimals), kMaxDecimals));
    }
}

// Returns pointers into def.keys, so def must outlive them and its keys must not change. build
// pairs the names with this list by position, so indexNames needs one name per key in this same
// order.
std::vector<const sby::SbyKey*> exportedKeys(const sby::SbyTableDef& def) {
    std::vector<const sby::SbyKey*> keys;
    for (const sby::SbyKey& key : def.keys)
        if (!key.isDynamic()) keys.push_back(&key);
    return keys;
}

// Call it once per object, as the key and memo lists are appended to and not cleared. decl is
// filled in only at the end, so it is not ready for use after an error.
int DbfExportDeclaration::build(const std::string& name, const std::vector<ExportColumn>& columns,
                                const sby::SbyTableDef& def,
                                const std::vector<std::string>& indexNames) {
    std::vector<ExportColumn> settled = columns;
    for (ExportColumn& column : settled)
        if (column.kind == Kind::Real) settleReal(column);
    name_ = name;
    descriptor_ = {frame::TD_GROUP};
    offsets_.clear();
    uint32_t at = 0;
    for (const ExportColumn& column : settled) {
        // An entry is its marker, the offset as a word, the name with a closing zero and the type
        // code; text adds its length and an empty picture.
        descriptor_.push_back(frame::TD_ENTRY);
        putWord(descriptor_, uint16_t(at));
        for (const char c : declaredName(column)) descriptor_.push_back(uint8_t(c));
        descriptor_.push_back(0);
        offsets_.push_back(uint16_t(at));
        switch (column.kind) {
        // Whole numbers and reals both travel as an 8-byte double, whatever their size in the
        // source; the N(...) suffix in the name tells them apart.
        case Kind::Integer:
        case Kind::Real:
            descriptor_.push_back(kReal);
            at += sizeof(double);
            break;
        case Kind::Text:
            descriptor_.push_back(kString);
            putWord(descriptor_, column.length);
            descriptor_.push_back(0); // no picture
            at += column.length;
            break;
        case Kind::Memo:
            descriptor_.push_back(kLong); // the memo's block number
            at += sizeof(int32_t);
            break;
        }
    }
    descriptor_.push_back(0);
    // At least one byte, so that the record pointer is valid even without columns.
    record_.assign(std::max<uint32_t>(at, 1), 0);

    const std::vector<const sby::SbyKey*> keys = exportedKeys(def);
    for (size_t k = 0; k < keys.size(); ++k) {
        std::vector<int16_t>& parts = components_.emplace_back();
        for (const sby::SbyKeyPart& part : keys[k]->parts) {
            const SbyField& field = def.fields[part.field];
            // A field's index is not its column number, since planning skips some fields and
            // spreads arrays, so the column is found by offset and type. The third column gives 3,
            // or -3 when descending.
            const auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                return c.kind != Kind::Memo && c.from == field.offset && c.type == field.type;
            });
            // A field that lies over another must be refused explicitly: it could match the column
            // of a different field with the same offset and type.
            if (field.liesOver || found == columns.end()) return err::BadTypeDescriptor;
            const auto number = int16_t(found - columns.begin() + 1);
            parts.push_back(part.descending ? int16_t(-number) : number);
        }
        const std::string& index =
            texts_.emplace_back(indexNames[k] + cutKeyExpression(settled, parts));
        // The descriptor points at the index text, the parts and decl itself, so these must stay
        // in place while the declaration is in use. Each descriptor is allocated on its own, which
        // keeps the pointers in keyList_ valid as keys_ grows.
        auto& key = keys_.emplace_back(std::make_unique<KeyDescriptor>());
        *key = {index.data(),
                uint16_t(index.size()),
                nullptr,
                0,
                nullptr,
                uint16_t(keys[k]->attributes & sby::sbykey::FromDeclaration),
                uint8_t(parts.size()),
                parts.data(),
                &decl};
        keyList_.push_back(key.get());
    }
    // Memos are added in column order, which copyRecord relies on when it counts through
    // memoList_.
    for (const ExportColumn& column : columns) {
        if (column.kind != Kind::Memo) continue;
        const sby::SbyMemo& from = def.memos[column.memo];
        const std::string& text = texts_.emplace_back(column.name);
        auto& memo = memos_.emplace_back(std::make_unique<MemoDescriptor>());
        *memo = {text.data(), uint16_t(text.size()),
                 nullptr,     0,
                 nullptr,     nullptr,
                 0,           uint8_t(from.attributes & memoattr::Raw),
                 from.size};
        memoList_.push_back(memo.get());
    }

    // decl owns nothing: it points into name_, descriptor_, record_ and the lists, so none of them
    // may be resized from here on.
    decl.entry = &DBASE3;
    decl.name = name_.data();
    decl.nameLength = uint16_t(name_.size());
    decl.attributes = fileattr::CreateAllowed;
    decl.keyCount = uint8_t(keyList_.size());
    decl.memoCount = uint8_t(memoList_.size());
    decl.recordLength = uint16_t(std::min<uint32_t>(at, UINT16_MAX));
    decl.typeDescriptor = descriptor_.data();
    decl.keys = keyList_.empty() ? nullptr : keyList_.data();
    decl.memos = memoList_.empty() ? nullptr : memoList_.data();
    decl.record = record_.data();
    return err::None;
}

// The driver is released in the destructor's body, while the members decl points to still exist.
DbfExportDeclaration::~DbfExportDeclaration() {
    releaseDriver(decl);
}

// record must reach to the end of each field column. Memo texts come from def instead, so its memo
// buffers must hold those of the same record at the time of the call.
void DbfExportDeclaration::copyRecord(const std::vector<ExportColumn>& columns,
                                      const sby::SbyTableDef& def,
                                      std::span<const uint8_t> record) {
    size_t memo = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ExportColumn& column = columns[i];
        uint8_t* to = record_.data() + offsets_[i];
        const uint8_t* from = record.data() + column.from;
        switch (column.kind) {
        case Kind::Integer:
        case Kind::Real: {
            const double value = numberAt(column.type, from);
            std::memcpy(to, &value, sizeof value);
            break;
        }
        case Kind::Text: {
            // Blanks go in first, so a short value is padded and nothing of the previous record
            // remains.
            std::memset(to, ' ', column.length);
            const char* text = reinterpret_cast<const char*>(from);
            // Type 18 uses its whole size, type 19 stops at the first zero byte if there is one,
            // and type 20 takes the count in its first byte. A type 20 field of 11 bytes with
            // count 4 gives four characters and six blanks.
            size_t used = column.size;
            if (column.type == 19) used = strnlen(text, column.size);
            if (column.type == 20) {
                ++text;
                used = std::min<size_t>(*from, column.length);
            }
            std::memcpy(to, text, std::min<size_t>(used, column.length));
            break;
        }
        case Kind::Memo: {
            // The block number is cleared so that the last record's memo is not carried over.
            std::memset(to, 0, sizeof(int32_t));
            const std::vector<char>& text = def.memos[column.memo].buffer;
            MemoDescriptor& into = *memoList_[memo++];
            // The buffer must already point to into.size writable bytes. The text is padded with
            // blanks or cut to that size.
            std::memset(into.buffer, ' ', into.size);
            std::memcpy(into.buffer, text.data(), std::min<size_t>(text.size(), into.size));
            break;
        }
        }
    }
}

} // namespace qz::qzdata
