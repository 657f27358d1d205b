/*
 * Checks how an index key expression is produced from a list of fields and a declared key type,
 * and which function names such an expression may call. Two parameterized suites share one case
 * structure: one expects generated text, the other expects err::BadDynamicComponent. Generated
 * text is fed back through usesKnownFunctionsOnly, so the generator and the function check have to
 * agree. The plain tests cover the length limit, expressions the caller supplies, and how function
 * names are recognised.
 */
#include "drivers/dbase3/Expr.h"

#include "platform/core/Operations.h"

#include <gtest/gtest.h>

namespace qz::xb {
namespace {

const ExprField kName = ExprField{.name = "NAME", .type = 'C', .length = 20};
const ExprField kDue = ExprField{.name = "DUE", .type = 'D', .length = 8};
// Length and decimals reappear in the generated text, as in STR(AMOUNT,10,2), so changing them
// here changes the expected strings below.
const ExprField kAmount = ExprField{.name = "AMOUNT", .type = 'N', .length = 10, .decimals = 2};
const ExprField kRate = ExprField{.name = "RATE", .type = 'F', .length = 8, .decimals = 3};
const ExprField kFlag = ExprField{.name = "FLAG", .type = 'L', .length = 1};

struct GenerateCase {
    std::vector<ExprField> components;
    // 0 declares no type. Letters may be in either case: 'c' converts AMOUNT just as 'C' would.
    char declaredType;
    std::string expression;
    // True when the text is more than a bare field name, through a conversion or a join. DUE
    // declared 'D' stays "DUE" and is not composed, while DUE declared 'C' becomes DTOS(DUE) and
    // is.
    bool composed;
};

class Generated : public testing::TestWithParam<GenerateCase> {};

TEST_P(Generated, ExpressionsForDeclaredKeys) {
    const GenerateCase& c = GetParam();
    GeneratedKey key;
    ASSERT_EQ(KeyExpressionFor({c.components, c.declaredType, ""}, key), 0);
    EXPECT_EQ(key.expression, c.expression);
    EXPECT_EQ(key.composed, c.composed);
    EXPECT_TRUE(usesKnownFunctionsOnly(key.expression));
}

// One field with no declared type, or with its own type, gives its plain name; another type wraps
// it in a conversion. Several fields are joined as character text, so the date and the number in
// NAME+DTOS(DUE)+STR(AMOUNT,10,2) are converted even though no type is declared.
INSTANTIATE_TEST_SUITE_P(
    Keys, Generated,
    testing::Values(GenerateCase{{kName}, 0, "NAME", false}, GenerateCase{{kDue}, 0, "DUE", false},
                    GenerateCase{{kFlag}, 0, "FLAG", false},
                    GenerateCase{{kDue}, 'D', "DUE", false},
                    GenerateCase{{kDue}, 'C', "DTOS(DUE)", true},
                    GenerateCase{{kAmount}, 'c', "STR(AMOUNT,10,2)", true},
                    GenerateCase{{kName}, 'D', "CTOD(NAME)", true},
                    GenerateCase{{kName}, 'N', "VAL(NAME)", true},
                    GenerateCase{{kRate}, 'N', "FIXED(RATE)", true},
                    GenerateCase{{kAmount}, 'F', "FLOAT(AMOUNT)", true},
                    GenerateCase{
                        {kName, kDue, kAmount}, 0, "NAME+DTOS(DUE)+STR(AMOUNT,10,2)", true},
                    GenerateCase{{kName, kName}, 'C', "NAME+NAME", true}));

class Unusable : public testing::TestWithParam<GenerateCase> {};

TEST_P(Unusable, KeysWithoutAnExpression) {
    const GenerateCase& c = GetParam();
    GeneratedKey key;
    EXPECT_EQ(KeyExpressionFor({c.components, c.declaredType, ""}, key), err::BadDynamicComponent);
}

// These have no usable conversion: number to date, date to number, 'F' to character. The joins
// fail for the same reason, since each part must become text: RATE cannot join NAME because 'F' to
// 'C' is refused on its own too, and the logical FLAG is only usable alone.
INSTANTIATE_TEST_SUITE_P(Keys, Unusable,
                         testing::Values(GenerateCase{{}, 0, "", false},
                                         GenerateCase{{kAmount}, 'D', "", false},
                                         GenerateCase{{kDue}, 'N', "", false},
                                         GenerateCase{{kRate}, 'C', "", false},
                                         GenerateCase{{kName, kFlag}, 0, "", false},
                                         GenerateCase{{kName, kRate}, 0, "", false}));

TEST(KeyExpressionFor, LongestGeneratedText) {
    // 25 names of 9 characters joined by '+' make 249 characters, 26 make 259.
    const ExprField nine = ExprField{.name = "ABCDEFGHI", .type = 'C', .length = 1};
    std::vector<ExprField> components(25, nine);
    GeneratedKey key;
    ASSERT_EQ(KeyExpressionFor({components, 0, ""}, key), 0);
    EXPECT_EQ(key.expression.size(), 249u);
    // One more name adds 10 characters, its 9 and a '+', so the limit lies somewhere from 249 to
    // 258; the test does not fix it more exactly.
    components.push_back(nine);
    EXPECT_EQ(KeyExpressionFor({components, 0, ""}, key), err::BadDynamicComponent);
}

// A supplied expression comes back unchanged and does not count as composed, even though it
// contains a call. It still has to pass the function check, which is why SOUNDEX is refused.
TEST(KeyExpressionFor, DeclaredExpressionsAreUsedAsTheyAre) {
    const std::vector<ExprField> one{kName};
    GeneratedKey key;
    ASSERT_EQ(KeyExpressionFor({one, 'C', "UPPER(NAME)"}, key), 0);
    EXPECT_EQ(key.expression, "UPPER(NAME)");
    EXPECT_FALSE(key.composed);
    EXPECT_EQ(KeyExpressionFor({one, 'C', "SOUNDEX(NAME)"}, key), err::BadDynamicComponent);
}

// The name tested is the whole word before a parenthesis, so XUPPER does not pass by ending in
// UPPER. A parenthesis inside quotes starts no call, nested calls are accepted, and one unknown
// name anywhere, such as IIF after NAME+, refuses the text.
TEST(UsesKnownFunctionsOnly, NamesBeforeParentheses) {
    EXPECT_TRUE(usesKnownFunctionsOnly("UPPER(LEFT(NAME,3))+SUBSTR(CITY,1)+TRIM(X)"));
    EXPECT_TRUE(usesKnownFunctionsOnly("\"A(B\"+NAME"));
    EXPECT_FALSE(usesKnownFunctionsOnly("XUPPER(NAME)"));
    EXPECT_FALSE(usesKnownFunctionsOnly("NAME+IIF(A,B,C)"));
}

} // namespace
} // namespace qz::xb
