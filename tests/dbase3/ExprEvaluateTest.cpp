/*
 * Exercises the key expression evaluator on records built in memory, so no table file or engine
 * session is needed. A TestTable lays out the fields and holds one record, and its table() hands
 * both to Evaluate, for a plain result, or to MakeKey, for an index key. KeyShape and
 * fieldsNamedBy work from the field list alone, and normalizeKeyExpression from the text alone.
 * The parameterized suites pair an expression or date with its expected result, so a new case
 * usually means one more entry in a list.
 */
#include "drivers/dbase3/Expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A small table for expression tests: fields laid out one after another from byte 1, and a
// record image filled from field texts.
namespace qz::xb {
namespace {

// strncpy fills the rest of the ten bytes with zeros for a shorter name, which lets TestTable::set
// compare it as a C string.
inline ExprField field(const char* name, char type, uint16_t length, uint8_t decimals = 0) {
    ExprField f;
    std::strncpy(f.name, name, 10);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

class TestTable {
public:
    explicit TestTable(std::vector<ExprField> fields) : fields_(std::move(fields)) {
        // Byte 0 of a DBF record is the deletion mark, so fields start at 1. For the sample table
        // NAME is at 1, CITY at 21, DUE at 36 and AMOUNT at 44, and the record ends up 88 bytes
        // long.
        uint16_t offset = 1;
        for (ExprField& f : fields_) {
            f.offset = offset;
            offset = static_cast<uint16_t>(offset + f.length);
        }
        // Spaces are what blank fields hold, so a field that is never set reads as blank.
        record_.assign(offset, ' ');
    }

    // Stores the field's text as the DBF record holds it: C left-aligned, N right-aligned.
    void set(const std::string& name, const std::string& text) {
        // The text must not be longer than the field, because the padding is an unsigned
        // subtraction. "12.50" in AMOUNT gets five spaces in front, "Smith" in NAME fifteen
        // behind. An unknown name changes nothing.
        for (const ExprField& f : fields_) {
            if (name != f.name) continue;
            std::string stored = f.type == 'N' || f.type == 'F' || f.type == 'M'
                                     ? std::string(f.length - text.size(), ' ') + text
                                     : text + std::string(f.length - text.size(), ' ');
            std::memcpy(record_.data() + f.offset, stored.data(), f.length);
        }
    }

    // The fields are passed on as a span, so the TestTable has to outlive the ExprTable.
    ExprTable table() const { return {fields_, record_}; }
    const std::vector<ExprField>& fields() const { return fields_; }

private:
    std::vector<ExprField> fields_;
    std::vector<uint8_t> record_;
};

// NAME C20, CITY C15, DUE D, AMOUNT N10.2, CODE C5, RATE F8.3, FLAG L, NOTES M, DATETXT C10.
inline TestTable sampleTable() {
    return TestTable({field("NAME", 'C', 20), field("CITY", 'C', 15), field("DUE", 'D', 8),
                      field("AMOUNT", 'N', 10, 2), field("CODE", 'C', 5), field("RATE", 'F', 8, 3),
                      field("FLAG", 'L', 1), field("NOTES", 'M', 10), field("DATETXT", 'C', 10)});
}

TestTable filledTable() {
    TestTable t = sampleTable();
    t.set("NAME", "Smith");
    t.set("CITY", "Boston");
    t.set("DUE", "19940820");
    t.set("AMOUNT", "12.50");
    // Fills its field completely, so the SUBSTR, LEFT and RIGHT cases see no padding.
    t.set("CODE", "ABCDE");
    t.set("RATE", "1.250");
    t.set("FLAG", "T");
    t.set("NOTES", "17");
    t.set("DATETXT", "8/20/94");
    return t;
}

struct TextCase {
    const char* expression;
    char type;
    std::string text;
};

class TextResults : public testing::TestWithParam<TextCase> {};

TEST_P(TextResults, GiveTheirText) {
    const TextCase& c = GetParam();
    const TestTable t = filledTable();
    ExprValue value;
    ASSERT_EQ(Evaluate(t.table(), c.expression, value), ExprResult::Ok);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.text, c.text);
    EXPECT_EQ(value.length(), c.text.size());
}

// STR right-aligns to its width and gives asterisks when the number doesn't fit: 12.50 needs five
// places, so width 4 gives four of them. Without a decimals argument it rounds to a whole number,
// 1012.75 to 1013. SUBSTR counts from 1, and a start past the end gives empty text. CTOD reads
// month/day/year and leaves a one-digit month padded with a space, "1994 820"; text that is no
// date gives a blank one.
INSTANTIATE_TEST_SUITE_P(
    Expressions, TextResults,
    testing::Values(
        TextCase{"NAME+CITY", 'C', "Smith               Boston         "},
        TextCase{"UPPER(NAME)", 'C', "SMITH               "},
        TextCase{"DTOS(DUE)", 'C', "19940820"}, TextCase{"DTOC(DUE)", 'C', "19940820"},
        TextCase{"DTOC(DUE,1)", 'C', "19940820"}, TextCase{"DUE", 'D', "19940820"},
        TextCase{"STR(AMOUNT,10,2)", 'C', "     12.50"}, TextCase{"STR(AMOUNT,4,2)", 'C', "****"},
        TextCase{"STR(0-AMOUNT,10,2)", 'C', "    -12.50"}, TextCase{"STR(AMOUNT,1)", 'C', "*"},
        TextCase{"STR(AMOUNT,0)", 'C', ""}, TextCase{"STR(RATE,6,3)", 'C', " 1.250"},
        TextCase{"STR(AMOUNT+1000.25,7)", 'C', "   1013"}, TextCase{"SUBSTR(CODE,3)", 'C', "CDE"},
        TextCase{"SUBSTR(CODE,2,2)", 'C', "BC"}, TextCase{"SUBSTR(CODE,6)", 'C', ""},
        TextCase{"SUBSTR(CODE,2,9)", 'C', "BCDE"}, TextCase{"LEFT(CODE,9)", 'C', "ABCDE"},
        TextCase{"LEFT(CODE,2)", 'C', "AB"}, TextCase{"RIGHT(CODE,2)", 'C', "DE"},
        TextCase{"RIGHT(CODE,9)", 'C', "ABCDE"}, TextCase{"CTOD(DATETXT)", 'D', "1994 820"},
        TextCase{"CTOD(\"12/31/99\")", 'D', "19991231"},
        TextCase{"CTOD(\"13/01/94\")", 'D', "        "}, TextCase{"CTOD(CITY)", 'D', "        "},
        TextCase{"LTRIM(STR(AMOUNT,8,1))", 'C', "12.5"}, TextCase{"TRIM(NAME)", 'C', "Smith"},
        TextCase{"RTRIM(NAME)+CODE", 'C', "SmithABCDE"}, TextCase{"\"AB\"+CODE", 'C', "ABABCDE"},
        TextCase{"+NAME", 'C', "Smith               "},
        // A minus between texts and operands of types that do not combine leave the result.
        TextCase{"CODE-NAME", 'C', "ABCDE"}, TextCase{"CODE+DUE+FLAG+NOTES", 'C', "ABCDE"},
        TextCase{"UPPER(LEFT(NAME,3)+SUBSTR(CITY,2,2))", 'C', "SMIOS"}));

struct NumberCase {
    const char* expression;
    char type;
    double number;
};

class NumberResults : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberResults, GiveTheirValue) {
    const NumberCase& c = GetParam();
    const TestTable t = filledTable();
    ExprValue value;
    ASSERT_EQ(Evaluate(t.table(), c.expression, value), ExprResult::Ok);
    EXPECT_EQ(value.type, c.type);
    EXPECT_DOUBLE_EQ(value.number, c.number);
    // Numbers take eight bytes as a value, whatever the width of the field they came from.
    EXPECT_EQ(value.length(), 8u);
}

// The left operand decides the type: RATE+AMOUNT is F, but AMOUNT-2.5+RATE is N with 12.5 - 2.5 +
// 1.25 = 11.25. A leading minus does not negate, which is why the negative STR case above is
// written 0-AMOUNT. VAL stops at the first character that is not part of a number, so "3.5X" gives
// 3.5 and a city name 0.
INSTANTIATE_TEST_SUITE_P(
    Expressions, NumberResults,
    testing::Values(NumberCase{"AMOUNT", 'N', 12.5}, NumberCase{"AMOUNT+1", 'N', 13.5},
                    NumberCase{"AMOUNT-2.5+RATE", 'N', 11.25}, NumberCase{"-AMOUNT", 'N', 12.5},
                    NumberCase{"RATE", 'F', 1.25}, NumberCase{"RATE+AMOUNT", 'F', 13.75},
                    NumberCase{"FLOAT(AMOUNT)", 'F', 12.5}, NumberCase{"FIXED(RATE)", 'N', 1.25},
                    NumberCase{"VAL(STR(AMOUNT,10,2))", 'N', 12.5},
                    NumberCase{"VAL(\"3.5X\")", 'N', 3.5}, NumberCase{"VAL(CITY)", 'N', 0},
                    NumberCase{"AMOUNT+FLAG", 'N', 12.5}, NumberCase{"007", 'N', 7}));

// A blank number reads as zero, but a blank date stays eight spaces and a blank logical becomes
// '?', distinct from true and false. A lower-case y counts as true.
TEST(FieldValues, BlankAndOtherTypes) {
    TestTable t = sampleTable();
    ExprValue value;
    ASSERT_EQ(Evaluate(t.table(), "AMOUNT", value), ExprResult::Ok);
    EXPECT_EQ(value.number, 0.0);
    ASSERT_EQ(Evaluate(t.table(), "DUE", value), ExprResult::Ok);
    EXPECT_EQ(value.text, "        ");
    ASSERT_EQ(Evaluate(t.table(), "FLAG", value), ExprResult::Ok);
    EXPECT_EQ(value.logical, '?');
    t.set("FLAG", "y");
    t.set("NOTES", "42");
    ASSERT_EQ(Evaluate(t.table(), "FLAG", value), ExprResult::Ok);
    EXPECT_EQ(value.type, 'L');
    EXPECT_EQ(value.logical, 1);
    EXPECT_EQ(value.length(), 1u);
    ASSERT_EQ(Evaluate(t.table(), "NOTES", value), ExprResult::Ok);
    EXPECT_EQ(value.type, 'M');
    EXPECT_EQ(value.block, 42u);
    EXPECT_EQ(value.length(), 4u);
}

// The field claims bytes 1 to 30 of a ten-byte record. Evaluation has to refuse it instead of
// reading past the end.
TEST(FieldValues, FieldOutsideTheRecordFails) {
    ExprField wide = field("WIDE", 'C', 30);
    wide.offset = 1;
    const std::vector<uint8_t> record(10, ' ');
    ExprValue value;
    EXPECT_EQ(Evaluate({std::span(&wide, 1), record}, "WIDE", value), ExprResult::BadKeyExpression);
}

class BadExpressions : public testing::TestWithParam<const char*> {};

TEST_P(BadExpressions, AreRefused) {
    const TestTable t = filledTable();
    ExprValue value;
    // Filled beforehand to show that a refused expression also clears the old result.
    value.text = "left over";
    EXPECT_EQ(Evaluate(t.table(), GetParam(), value), ExprResult::BadKeyExpression);
    EXPECT_EQ(value.text, "");
}

// The length limit on a token includes the quotes, so nine letters in quotes are eleven characters
// and refused. Number arguments must be plain digits: a sign, a name or 99999 fails, and SUBSTR
// can't start at 0. Of the mixed operands, text with a number is an error in either order, unlike
// the mixtures in the lists above that just keep the left value.
INSTANTIATE_TEST_SUITE_P(Expressions, BadExpressions,
                         testing::Values(
                             // tokens: empty, 11 characters, unknown, unclosed quote
                             "", "NAME+", "+", "NAME++CITY", "ABCDEFGHIJK", "COUNTRY", "1E5",
                             "\"AB", "NAME)", "NAME,CITY", "\"ABCDEFGHI\"",
                             // arguments of the wrong type
                             "UPPER(AMOUNT)", "DTOS(NAME)", "CTOD(DUE)", "STR(NAME)", "VAL(AMOUNT)",
                             "FIXED(AMOUNT)", "FLOAT(RATE)", "LEFT(DUE,2)",
                             // number arguments and the closing parenthesis
                             "LEFT(CODE)", "LEFT(CODE,9", "LEFT(CODE,)", "LEFT(CODE,X)",
                             "LEFT(CODE,+2)", "LEFT(CODE,99999)", "SUBSTR(CODE,0)",
                             "SUBSTR(CODE,1,2,3)", "STR(AMOUNT,10,2,1)", "STR(AMOUNT,10,2",
                             "DTOC(DUE,2)", "UPPER(NAME", "UPPER(NAME,3)", "UPPER(NAME)X",
                             // combinations
                             "DUE+NAME", "AMOUNT+NAME", "NAME+AMOUNT", "DUE+AMOUNT", "FLAG+NAME",
                             "NOTES-AMOUNT"));

// The parentheses balance and the innermost name is valid, so depth alone is the reason for the
// refusal. The call has to return an error without exhausting the stack.
TEST(Nesting, DeepNestingIsRefusedNotOverflowed) {
    const TestTable t = filledTable();
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "UPPER(";
    deep += "NAME";
    for (int i = 0; i < 5000; ++i) deep += ")";
    ExprValue value;
    EXPECT_EQ(Evaluate(t.table(), deep, value), ExprResult::BadKeyExpression);
}

struct DayCase {
    const char* date;
    double day;
};

class DateKeys : public testing::TestWithParam<DayCase> {};

TEST_P(DateKeys, AreDayNumbers) {
    TestTable t = sampleTable();
    t.set("DUE", GetParam().date);
    KeyValue key;
    ASSERT_EQ(MakeKey(t.table(), "DUE", key), ExprResult::Ok);
    // A date key is a number, not a D value, so dates are ordered by day count.
    EXPECT_EQ(key.type, 'N');
    EXPECT_EQ(key.number, GetParam().day);
}

// A blank date gets 1e100, which is above any of the day numbers and so sorts after them. 29
// February and 1 March 2000 are consecutive, and year 0 is 366 days long: 1721411 - 1721045.
INSTANTIATE_TEST_SUITE_P(
    Keys, DateKeys,
    testing::Values(DayCase{"19940820", 2449585.0}, DayCase{"20000229", 2451604.0},
                    DayCase{"20000301", 2451605.0}, DayCase{"19000301", 2415079.0},
                    DayCase{"00010101", 1721411.0}, DayCase{"00000101", 1721045.0},
                    DayCase{"99991231", 5373544.0}, DayCase{"        ", 1e100}));

class InvalidDates : public testing::TestWithParam<const char*> {};

TEST_P(InvalidDates, AreRefused) {
    TestTable t = sampleTable();
    t.set("DUE", GetParam());
    KeyValue key;
    EXPECT_EQ(MakeKey(t.table(), "DUE", key), ExprResult::InvalidDate);
}

// Each fails in its own way: 1900 was no leap year, month 13 and day 00 are out of range, and
// letters or dashes are not digits. A date with only the year filled in is invalid, not blank.
INSTANTIATE_TEST_SUITE_P(Keys, InvalidDates,
                         testing::Values("19940230", "19000229", "19941301", "19940800", "1994AB01",
                                         "1994-8-1", "1994    "));

TEST(MakeKey, CharacterAndNumericKeys) {
    TestTable t = sampleTable();
    t.set("NAME", "Smith");
    t.set("AMOUNT", "12.50");
    KeyValue key;
    ASSERT_EQ(MakeKey(t.table(), "UPPER(NAME)", key), ExprResult::Ok);
    EXPECT_EQ(key.type, 'C');
    // Trailing blanks stay in the key, so it keeps the field's full 20 characters.
    EXPECT_EQ(key.text, "SMITH               ");
    ASSERT_EQ(MakeKey(t.table(), "AMOUNT", key), ExprResult::Ok);
    EXPECT_EQ(key.type, 'N');
    EXPECT_EQ(key.number, 12.5);
}

// CTOD yields "1994 820" here, with a space in the month, and the key must still equal that of
// 19940820. An impossible date becomes blank inside CTOD, so it gives the blank key 1e100 and not
// InvalidDate.
TEST(MakeKey, DatesFromTextIncludingPaddedOnes) {
    TestTable t = sampleTable();
    t.set("DATETXT", "8/20/94");
    KeyValue key;
    ASSERT_EQ(MakeKey(t.table(), "CTOD(DATETXT)", key), ExprResult::Ok);
    EXPECT_EQ(key.number, 2449585.0);
    t.set("DATETXT", "99/99/99");
    ASSERT_EQ(MakeKey(t.table(), "CTOD(DATETXT)", key), ExprResult::Ok);
    EXPECT_EQ(key.number, 1e100);
}

// F, L and M values evaluate without error but can't serve as keys. FLOAT turns an otherwise
// usable number into one of them.
TEST(MakeKey, ResultsThatAreNoKey) {
    const TestTable t = sampleTable();
    KeyValue key;
    for (const char* expression : {"RATE", "FLAG", "NOTES", "FLOAT(AMOUNT)"})
        EXPECT_EQ(MakeKey(t.table(), expression, key), ExprResult::BadKeyExpression) << expression;
    EXPECT_EQ(MakeKey(t.table(), "NAME+", key), ExprResult::BadKeyExpression);
}

struct ShapeCase {
    const char* expression;
    char type;
    size_t length;
};

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, FollowTheResult) {
    const TestTable t = sampleTable();
    ExprShape shape;
    ASSERT_EQ(KeyShape(t.fields(), GetParam().expression, shape), ExprResult::Ok);
    EXPECT_EQ(shape.type, GetParam().type);
    EXPECT_EQ(shape.length, GetParam().length);
}

// Lengths add up over the parts: DTOS gives 8 and NAME 20, so 28. TRIM(NAME) comes out as 0, so a
// zero length is a valid answer and not a failure. RATE and FLAG have a shape although MakeKey
// refuses them, and DUE is reported as D although its key is a number.
INSTANTIATE_TEST_SUITE_P(
    Keys, Shapes,
    testing::Values(ShapeCase{"DTOS(DUE)+NAME", 'C', 28}, ShapeCase{"NAME+CITY", 'C', 35},
                    ShapeCase{"UPPER(CITY)", 'C', 15}, ShapeCase{"TRIM(NAME)", 'C', 0},
                    ShapeCase{"STR(AMOUNT,10,2)", 'C', 10}, ShapeCase{"LEFT(NAME,4)", 'C', 4},
                    ShapeCase{"AMOUNT", 'N', 8}, ShapeCase{"DUE", 'D', 8},
                    ShapeCase{"RATE", 'F', 8}, ShapeCase{"FLAG", 'L', 1},
                    ShapeCase{"STR(AMOUNT,3,1)+DTOC(DUE)", 'C', 11}));

TEST(KeyShape, SampleValuesAndRefusals) {
    const TestTable t = sampleTable();
    // The sample date and number show through a text key.
    ExprShape shape;
    ASSERT_EQ(KeyShape(t.fields(), "DTOS(DUE)+STR(AMOUNT,3)", shape), ExprResult::Ok);
    // Eight characters for the date and three for the number.
    EXPECT_EQ(shape.length, 11u);
    EXPECT_EQ(KeyShape(t.fields(), "NOTES", shape), ExprResult::BadKeyExpression);
    // Evaluate lets text absorb a memo operand, as in the CODE+DUE+FLAG+NOTES case, but the shape
    // of such a key is refused.
    EXPECT_EQ(KeyShape(t.fields(), "NAME+NOTES", shape), ExprResult::BadKeyExpression);
    EXPECT_EQ(KeyShape(t.fields(), "NAME+", shape), ExprResult::BadKeyExpression);
}

TEST(FieldsNamedBy, InOrderOfFirstUse) {
    const TestTable t = sampleTable();
    std::vector<size_t> named;
    ASSERT_EQ(fieldsNamedBy(t.fields(), "UPPER(CITY)+DTOS(DUE)+CITY+\"X\"", named), ExprResult::Ok);
    // The numbers are positions in the field list: CITY is 1 and DUE is 2. The second CITY is not
    // repeated, and the quoted text names no field.
    EXPECT_EQ(named, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(fieldsNamedBy(t.fields(), "CITY+NOPE", named), ExprResult::BadKeyExpression);
}

TEST(NormalizeKeyExpression, RemovesSpacesUpperCasesAndLimits) {
    std::string stored;
    ASSERT_EQ(normalizeKeyExpression("upper( name ) + dtos(due)", stored), ExprResult::Ok);
    EXPECT_EQ(stored, "UPPER(NAME)+DTOS(DUE)");
    // The limit of 220 applies after the spaces are removed, so these 223 characters pass. The
    // letters name no field, so passing here does not mean that the expression can be evaluated.
    EXPECT_EQ(normalizeKeyExpression(std::string(220, 'A') + "   ", stored), ExprResult::Ok);
    EXPECT_EQ(normalizeKeyExpression(std::string(221, 'A'), stored), ExprResult::BadKeyExpression);
}

} // namespace
} // namespace qz::xb
