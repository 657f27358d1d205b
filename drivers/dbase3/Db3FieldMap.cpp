/*
 * Works out which DBF field each entry of a declared record stands for and checks the result
 * against a real table. mapFields comes first and fills file.fields, index for index with
 * file.entries, from an imported definition, a suffix after '=' in the name, or the declared type
 * and picture. On an open, matchTable then compares these with the table and may replace their
 * shapes; on a create, fieldDefinitions turns them into the fields to write. bindMemos comes after
 * either, since it looks for fields already known to be of type M.
 */
#include "drivers/dbase3/Db3FieldMap.h"

#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <cctype>
#include <string_view>

namespace qz::db3 {
namespace {

constexpr uint16_t kMaxNumericLength = 20;

// The readers below hand their result back in this; it counts only when they return err::None.
struct DbfShape {
    char type;
    uint16_t length;
    uint16_t decimals;
};

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Length and decimals of a number written with at most two digits per number; the
// decimals at most length - 2 (0 always allowed), the length at most 20 when decimals follow.
bool plausibleNumber(uint16_t length, uint16_t decimals, bool withDecimals) {
    // Without a decimals part the length is not limited here: N(25) passes, N(25,2) does not. With
    // one, N(5,3) passes because 3 + 2 <= 5, and N(4,3) fails.
    if (!withDecimals) return true;
    if (length > kMaxNumericLength) return false;
    return decimals == 0 || decimals + 2 <= length;
}

// "N(len)", "N(len,dec)" or "N(len.dec)" after the letter; reading stops at ')'.
int readNumericSuffix(std::string_view text, DbfShape& shape) {
    // The letter N is already cut off, so a bare N without a length is refused.
    if (text.empty() || text[0] != '(') return err::BadTypeDescriptor;
    uint16_t numbers[2] = {0, 0};
    int index = 0;
    int digits = 0;
    for (size_t i = 1; i < text.size() && text[i] != ')'; ++i) {
        const char c = text[i];
        if (digit(c)) {
            if (++digits > 2) return err::BadTypeDescriptor;
            numbers[index] = static_cast<uint16_t>(numbers[index] * 10 + (c - '0'));
        } else if ((c == ',' || c == '.') && index == 0) {
            // The second number starts with a fresh digit count. A further separator is an error,
            // because index is no longer 0.
            index = 1;
            digits = 0;
        } else {
            return err::BadTypeDescriptor;
        }
    }
    if (!plausibleNumber(numbers[0], numbers[1], index == 1)) return err::BadTypeDescriptor;
    shape = {'N', numbers[0], numbers[1]};
    return err::None;
}

// The suffix arrives in upper case from mapFields. Only C takes its length from the declaration,
// the entry's whole size; D, L and M have fixed lengths, and N carries its own.
int readSuffix(std::string_view suffix, const frame::FieldInfo& entry, DbfShape& shape) {
    if (suffix.empty()) return err::BadTypeDescriptor;
    switch (suffix[0]) {
    case 'C':
        shape = {'C', static_cast<uint16_t>(entry.totalSize()), 0};
        return err::None;
    case 'D':
        shape = {'D', 8, 0};
        return err::None;
    case 'L':
        shape = {'L', 1, 0};
        return err::None;
    case 'M':
        shape = {'M', 10, 0};
        return err::None;
    case 'N':
        return readNumericSuffix(suffix.substr(1), shape);
    default:
        return err::BadTypeDescriptor;
    }
}

// A numeric picture after its first letter: numbers of at most two digits; the one before a
// '.' is the length, the one ending the text the length (no '.') or the decimals.
int readNumericPicture(std::string_view picture, DbfShape& shape) {
    uint16_t length = 0;
    uint16_t last = 0;
    bool dot = false;
    bool numberAfterDot = false;
    // Starts behind the letter and skips whatever is not a digit. For N-10.2 the number 10 is
    // followed by '.', so it becomes the length; the 2 after it becomes the decimals. For N8 there
    // is no '.', and 8 is the length.
    for (size_t i = 1; i < picture.size();) {
        if (!digit(picture[i])) {
            ++i;
            continue;
        }
        uint16_t value = 0;
        size_t n = 0;
        for (; i < picture.size() && digit(picture[i]); ++i, ++n)
            value = static_cast<uint16_t>(value * 10 + (picture[i] - '0'));
        // A long run of digits may have wrapped value, but it is refused here before value is
        // used.
        if (n > 2) return err::BadTypeDescriptor;
        last = value;
        if (dot) numberAfterDot = true;
        if (!dot && i < picture.size() && picture[i] == '.') {
            length = value;
            dot = true;
        }
    }
    if (!dot) length = last;
    const uint16_t decimals = numberAfterDot ? last : 0;
    // Unlike a suffix, a picture is held to this limit even without decimals.
    if (length > kMaxNumericLength) return err::BadTypeDescriptor;
    if (decimals != 0 && decimals + 2 > length) return err::BadTypeDescriptor;
    shape = {'N', length, decimals};
    return err::None;
}

// Only strings with a picture are told apart, and only by the picture's first letter. The answer
// steers both shapeByType and pairs.
Db3Field::Picture pictureKind(const frame::FieldInfo& entry) {
    if (entry.type != ftype::String || entry.picture.empty()) return Db3Field::Picture::None;
    switch (entry.picture[0]) {
    case 'n':
    case 'N':
        return Db3Field::Picture::Numeric;
    case 'd':
    case 'D':
        return Db3Field::Picture::Date;
    default:
        return Db3Field::Picture::Other;
    }
}

// The name must already be in upper case, as only the memo's side is converted here.
bool memoNamed(const Db3File& file, std::string_view name) {
    for (const auto& memo : file.memos)
        if (!memo->name.empty() && upper(memo->name) == name) return true;
    return false;
}

int shapeByType(const Db3File& file, const frame::FieldInfo& entry, const Db3Field& field,
                DbfShape& shape) {
    switch (entry.type) {
    case ftype::Real:
        // A starting shape for a create. On an open the table's own length and decimals replace it
        // in matchTable.
        shape = {'N', 9, 2};
        return err::None;
    case ftype::Long:
        shape = {'M', 10, 0};
        return err::None;
    case ftype::Date:
        shape = {'D', 8, 0};
        return err::None;
    case ftype::Byte:
        shape = {'L', 1, 0};
        return err::None;
    case ftype::String:
        break;
    default:
        return err::BadTypeDescriptor;
    }
    switch (field.picture) {
    case Db3Field::Picture::Numeric:
        if (int e = readNumericPicture(entry.picture, shape)) return e;
        // The picture has to fill the string exactly: N10.2 needs a string of 10, and a string of
        // 12 is refused.
        return shape.length == entry.declaredLength ? err::None : err::BadTypeDescriptor;
    case Db3Field::Picture::Date:
        shape = {'D', 8, 0};
        return err::None;
    case Db3Field::Picture::Other:
        // A string with some other picture becomes a memo field if a declared memo bears its name;
        // otherwise it falls through to a plain C field. This needs field.dbfName, which mapFields
        // sets beforehand.
        if (memoNamed(file, field.dbfName)) {
            shape = {'M', 10, 0};
            return err::None;
        }
        [[fallthrough]];
    case Db3Field::Picture::None:
        shape = {'C', entry.declaredLength, 0};
        return err::None;
    }
    return err::BadTypeDescriptor;
}

// Whether a declared type pairs with a table's field type.
bool pairs(const frame::FieldInfo& entry, const Db3Field& field, const xb::DbfField& column) {
    const char t = column.type;
    switch (entry.type) {
    case ftype::Real:
        return t == 'N' || t == 'F';
    case ftype::Long:
        return t == 'M';
    case ftype::Date:
        return t == 'D';
    case ftype::Byte:
        return t == 'L';
    case ftype::String:
        break;
    default:
        return false;
    }
    switch (field.picture) {
    // A numeric picture fixes the text format of the value, so length and decimals must equal the
    // table's; for a REAL only the type letter counts.
    case Db3Field::Picture::Numeric:
        return (t == 'N' || t == 'F') && column.length == field.dbfLength &&
               column.decimals == field.dbfDecimals;
    case Db3Field::Picture::Date:
        return t == 'D';
    default:
        // A string without a numeric or date picture pairs with a column of any type.
        return true;
    }
}

// Ignores case and compares the first 12 characters, so names that differ only beyond them count
// as equal.
bool sameName(std::string_view declared, std::string_view stored) {
    return upper(declared.substr(0, 12)) == upper(stored.substr(0, 12));
}

} // namespace

int mapFields(Db3File& file) {
    // Starting afresh drops what an earlier open took over from its table.
    file.fields.assign(file.entries.size(), Db3Field{});
    int next = 0;
    for (size_t i = 0; i < file.entries.size(); ++i) {
        const frame::FieldInfo& entry = file.entries[i];
        Db3Field& field = file.fields[i];
        // Overlays and groups get no DBF field of their own and keep the default Db3Field; the
        // other functions pass over them by their negative dbfField.
        if (entry.overlay || entry.isGroup()) continue;
        std::string name = upper(entry.name);
        // CUS:AMT=N(10,2) loses its prefix here and is split at '=' below, leaving the name AMT
        // and the suffix N(10,2).
        if (const size_t colon = name.rfind(':'); colon != std::string::npos)
            name.erase(0, colon + 1);
        std::string suffix;
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            suffix = name.substr(equals + 1);
            name.erase(equals);
            field.suffixed = true;
        }
        field.dbfName = name;
        field.picture = pictureKind(entry);
        DbfShape shape{};
        // importedFields is indexed by entry, so it must hold a definition for each entry. Marking
        // the field as suffixed makes matchTable keep this shape.
        if (!file.importedFields.empty()) {
            // An imported entry is the table's own field, whatever its declared name says.
            const xb::DbfFieldDef& column = file.importedFields[i];
            field.dbfName = column.name;
            field.suffixed = true;
            shape = {column.type, column.length, column.decimals};
        } else if (const int e = field.suffixed ? readSuffix(suffix, entry, shape)
                                                : shapeByType(file, entry, field, shape)) {
            return e;
        }
        field.dbfType = shape.type;
        field.dbfLength = shape.length;
        field.dbfDecimals = shape.decimals;
        // Only stored entries advance the number, so the numbers run from 0 without gaps, in the
        // order in which fieldDefinitions lists the fields.
        field.dbfField = next++;
    }
    return err::None;
}

int matchTable(Db3File& file, const xb::DbfTable& table) {
    for (size_t i = 0; i < file.entries.size(); ++i) {
        Db3Field& field = file.fields[i];
        if (field.dbfField < 0) continue;
        if (static_cast<size_t>(field.dbfField) >= table.fields.size())
            return err::DeclarationMismatch;
        const xb::DbfField& column = table.fields[static_cast<size_t>(field.dbfField)];
        // A field left without a name takes the name of the column at its position.
        if (field.dbfName.empty())
            field.dbfName = column.name;
        else if (!sameName(field.dbfName, column.name))
            return err::DeclarationMismatch;
        if (!pairs(file.entries[i], field, column)) return err::BadTypeDescriptor;
        // Without a suffix the declaration only suggests a shape, so the table's wins: a REAL
        // mapped as N 9.2 becomes N 12.3 if the column is that. A suffixed field keeps what it
        // declares.
        if (!field.suffixed) {
            field.dbfType = column.type;
            field.dbfLength = column.length;
            field.dbfDecimals = column.decimals;
        }
    }
    return err::None;
}

std::vector<xb::DbfFieldDef> fieldDefinitions(const Db3File& file) {
    std::vector<xb::DbfFieldDef> defs;
    for (const Db3Field& field : file.fields)
        if (field.dbfField >= 0)
            defs.push_back({field.dbfName, field.dbfType, field.dbfLength, field.dbfDecimals});
    return defs;
}

int bindMemos(Db3File& file) {
    for (auto& memo : file.memos) {
        // Cleared first because the search below runs only while no field is bound, and so ends at
        // the first field of that name.
        memo->field = -1;
        if (memo->name.empty()) return err::DeclarationMismatch;
        const std::string name = upper(memo->name);
        for (size_t i = 0; i < file.fields.size() && memo->field < 0; ++i) {
            Db3Field& field = file.fields[i];
            if (field.dbfField < 0 || upper(field.dbfName) != name) continue;
            if (field.dbfType != 'M') return err::BadTypeDescriptor;
            memo->field = static_cast<int>(i);
            memo->boundToString = file.entries[i].type == ftype::String;
            // The field only borrows this pointer; the memo belongs to file.memos.
            field.memo = memo.get();
        }
        if (memo->field < 0) return err::DeclarationMismatch;
    }
    return err::None;
}

} // namespace qz::db3
