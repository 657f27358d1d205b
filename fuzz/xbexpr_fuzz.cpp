// Feeds arbitrary expression texts, field layouts and record bytes to the key expression
// evaluator. Input: one byte choosing the extra field X and the declared key type, the
// expression up to the first newline, then the record bytes.
#include "drivers/dbase3/Expr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace qz::xb;

// strncpy writes no terminator when the name has ten or more characters; the names passed in this
// file have at most six.
ExprField field(const char* name, char type, uint16_t length, uint8_t decimals, uint16_t offset) {
    ExprField f;
    std::strncpy(f.name, name, 10);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    f.offset = offset;
    return f;
}

// Traps instead of using assert, so the checks also stop the run in builds that define NDEBUG.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// NaN compares unequal even to itself, so two NaN results are counted as agreement here.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Evaluate and MakeKey must agree on the value and on the failure.
void checkKey(const ExprTable& table, std::string_view expression) {
    ExprValue value;
    KeyValue key;
    const int evaluated = Evaluate(table, expression, value);
    const int made = MakeKey(table, expression, key);
    // After a failed evaluation only the error codes are compared, since neither output is
    // meaningful.
    if (evaluated != ExprResult::Ok) {
        require(made == evaluated);
        return;
    }
    switch (value.type) {
    case 'C':
        require(made == ExprResult::Ok && key.type == 'C' && key.text == value.text);
        break;
    case 'N':
        require(made == ExprResult::Ok && sameNumber(key.number, value.number));
        break;
    case 'D':
        // Evaluate may yield a date that MakeKey refuses, so InvalidDate is the one disagreement
        // accepted.
        require(made == ExprResult::Ok || made == ExprResult::InvalidDate);
        break;
    default:
        require(made == ExprResult::BadKeyExpression);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // Without a newline find returns npos, and the minimum makes the whole rest the expression.
    const size_t newline = std::min(rest.find('\n'), rest.size());
    const std::string_view expression = rest.substr(0, newline);
    // substr throws when its start lies past the end. For the four bytes "NAME" newline is 4, and
    // 5 is cut back to 4, which leaves no record bytes.
    const std::string_view bytes = rest.substr(std::min(newline + 1, rest.size()));

    static constexpr char kTypes[] = {'C', 'N', 'F', 'D', 'L', 'M', 'X', 'C'};
    // X sometimes reaches past the record image.
    const uint16_t xLength = static_cast<uint16_t>(1 + (choice >> 3) % 16);
    // At 78 even the longest X, 16 bytes, ends exactly at the 94-byte record's end. At 90 a length
    // above 4 runs over: choice 0xA8 gives length 6, so X ends at 96.
    const uint16_t xOffset = static_cast<uint16_t>(choice & 0x80 ? 90 : 78);
    const std::vector<ExprField> fields = {
        field("NAME", 'C', 20, 0, 1),
        field("CITY", 'C', 15, 0, 21),
        field("DUE", 'D', 8, 0, 36),
        field("AMOUNT", 'N', 10, 2, 44),
        field("CODE", 'C', 5, 0, 54),
        field("RATE", 'F', 8, 3, 59),
        field("FLAG", 'L', 1, 0, 67),
        field("NOTES", 'M', 10, 0, 68),
        field("X", kTypes[choice & 7], xLength, 1, xOffset),
    };
    // Blanks fill whatever a short input leaves uncovered; input beyond 94 bytes is dropped.
    std::vector<uint8_t> record(94, ' ');
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
    const ExprTable table{fields, record};

    checkKey(table, expression);
    ExprShape shape;
    if (KeyShape(fields, expression, shape) == ExprResult::Ok) require(shape.type != 'M');
    std::vector<size_t> named;
    if (fieldsNamedBy(fields, expression, named) == ExprResult::Ok)
        for (size_t index : named) require(index < fields.size());

    std::string stored;
    if (normalizeKeyExpression(expression, stored) == ExprResult::Ok) {
        // The normalized text must fit its limit and also pass the agreement check on its own.
        require(stored.size() <= kMaxStoredExpression);
        checkKey(table, stored);
    }

    // Keys declared over the fields that the expression's bytes pick.
    std::vector<ExprField> components;
    // Each of the first 30 bytes picks one field, repeats included: 'N' is 78, and 78 % 9 is 6,
    // FLAG. The cast keeps bytes above 0x7F from becoming negative before the remainder.
    for (size_t i = 0; i < std::min<size_t>(expression.size(), 30); ++i)
        components.push_back(fields[static_cast<uint8_t>(expression[i]) % fields.size()]);
    static constexpr char kKeyTypes[] = {0, 'C', 'D', 'N', 'F', 'c', 'L', 0};
    GeneratedKey generated;
    // The declared type comes from bits 4 to 6 of choice, which also take part in X's length. A
    // refusal is accepted; only a generated expression is checked.
    if (KeyExpressionFor({components, kKeyTypes[(choice >> 4) & 7], {}}, generated) == 0) {
        require(generated.expression.size() <= kMaxGeneratedExpression);
        require(usesKnownFunctionsOnly(generated.expression));
        checkKey(table, generated.expression);
    }
    return 0;
}
