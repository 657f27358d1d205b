#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Key expressions of the xBase engine.
//
// An expression is evaluated against one record image of a table: the record's bytes as the
// DBF file holds them (byte 0 the deletion flag, every field stored as text) together with the
// table's field list. The expression text is taken as given; the index layer stores it without
// spaces and in upper case (normalizeKeyExpression), and field names are matched exactly.
//
// Every call returns an engine result: 0, or one of the negative codes of ExprResult. Nothing
// throws.
namespace qz::xb {

// The engine error numbers this module reports.
struct ExprResult {
    static constexpr int Ok = 0;
    static constexpr int MemoryAllocation = -203; // "memory allocation error"
    static constexpr int BadKeyExpression = -207; // "bad user specified key expression"
    static constexpr int InvalidDate = -215;      // "invalid date"
};

// Longest expression an index stores.
inline constexpr size_t kMaxStoredExpression = 220;
// Longest expression the driver may generate for a declared key.
inline constexpr size_t kMaxGeneratedExpression = 254;

// One field of a table, as the DBF layer knows it after open.
struct ExprField {
    char name[11] = {}; // 1 to 10 characters, upper case, NUL-terminated
    char type = 'C';    // 'C', 'N', 'F', 'D', 'L' or 'M'
    uint16_t length = 0;
    uint8_t decimals = 0;
    uint16_t offset = 0; // first byte of the field in the record image; fields start at 1
};

// The table an expression is evaluated against: its fields and one record image. A field
// that does not lie inside the record image fails the evaluation.
struct ExprTable {
    std::span<const ExprField> fields;
    std::span<const uint8_t> record;
};

// A value of the evaluator. Field references give: C the field text (up to a NUL byte), N and F
// the text read as a real (blank is 0), D the YYYYMMDD text (8 spaces when empty), L 1 for
// true, 0 for false, '?' for unknown, M the memo block number (blank is 0).
struct ExprValue {
    char type = 'C';
    std::string text;    // C and D
    double number = 0;   // N and F
    uint8_t logical = 0; // L
    uint32_t block = 0;  // M
    // The value's length: C and D their text's length, N and F 8, L 1, M 4.
    size_t length() const;
};

// The key an index stores for one record. Character keys are not padded here: the index pads
// or cuts them to its key length. Numeric keys come from N results and, as day numbers, from D
// results; an empty date is 1e100, after every date.
struct KeyValue {
    char type = 'C'; // 'C' or 'N'
    std::string text;
    double number = 0;
};

// What an expression yields, learnt from a sample record before an index is created.
struct ExprShape {
    char type = 'C';
    size_t length = 0;
};

// Evaluates the whole expression text for the record. Function calls nested more than 100
// deep are refused, which no stored expression can reach.
int Evaluate(const ExprTable& table, std::string_view expression, ExprValue& result);

// Evaluates the expression and turns its C, N or D result into the record's key; an F, L or M
// result is BadKeyExpression, a D result that is not a date is InvalidDate.
int MakeKey(const ExprTable& table, std::string_view expression, KeyValue& key);

// Evaluates the expression against a sample record (L fields 'T', N and F 1, D 19640820,
// C blanks) and gives the result's type letter and length. An expression that names an M
// field has no shape: BadKeyExpression.
int KeyShape(std::span<const ExprField> fields, std::string_view expression, ExprShape& shape);

// The indexes (into fields) of the fields the expression names, in order of first use.
int fieldsNamedBy(std::span<const ExprField> fields, std::string_view expression,
                  std::vector<size_t>& named);

// The form an index stores an expression in: spaces removed, upper case. More than
// kMaxStoredExpression characters is BadKeyExpression.
int normalizeKeyExpression(std::string_view text, std::string& stored);

// Whether every name written before a '(' (outside quotes) is one of the evaluator's functions.
bool usesKnownFunctionsOnly(std::string_view expression);

// A key declared by the platform: its components as DBF fields (offsets are not used), the
// declared key type letter ('C', 'D', 'N' or 'F'; 0 for none) and the expression written in
// the key's name text (empty for none).
struct KeyDeclaration {
    std::span<const ExprField> components;
    char declaredType = 0;
    std::string_view expression;
};

struct GeneratedKey {
    std::string expression;
    // Two or more components, or a field whose type differs from the declared type: the
    // driver compares the platform's key values with the index through the expression.
    bool composed = false;
};

// The expression the driver uses for a declared key. Returns 0, or the driver error
// qz::err::BadDynamicComponent (76) when the key cannot be expressed: no components and no
// expression, a field type without a conversion to the key type, a generated text longer than
// kMaxGeneratedExpression, or an unknown function in the declared expression; qz::err::NoMemory
// (8) when memory runs out.
int KeyExpressionFor(const KeyDeclaration& key, GeneratedKey& generated);

} // namespace qz::xb
