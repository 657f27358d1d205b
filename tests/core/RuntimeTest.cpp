/*
 * Checks the process-wide runtime state: the current error with its texts, the operand and result
 * strings, the fatal exit and the clock.
 */
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Runtime, ErrorStateAndTexts) {
    rt::clearError();
    EXPECT_EQ(rt::errorCode(), 0);
    rt::setError(40);
    EXPECT_EQ(rt::errorCode(), 40);
    EXPECT_EQ(rt::errorText(), "Creates duplicate key");
    // A driver error reports the general code 90 and keeps the driver's own number and text beside
    // it; the next setError must clear both.
    rt::setDriverError(-225, "Record out of range");
    EXPECT_EQ(rt::errorCode(), 90);
    EXPECT_EQ(rt::driverErrorCode(), -225);
    EXPECT_EQ(rt::errorText(), "Record out of range");
    rt::setError(2);
    EXPECT_EQ(rt::driverErrorCode(), 0);
    EXPECT_EQ(rt::errorText(), "File not found");
    EXPECT_EQ(rt::errorTextFor(12345), "Unknown error");
}

// Operands come back last in, first out. An empty stack returns false, while an empty result is
// just "".
TEST(Runtime, StringOperandsAndResults) {
    std::string s;
    EXPECT_FALSE(rt::takeOperand(s));
    rt::pushOperand("first");
    rt::pushOperand("second");
    ASSERT_TRUE(rt::takeOperand(s));
    EXPECT_EQ(s, "second");
    ASSERT_TRUE(rt::takeOperand(s));
    EXPECT_EQ(s, "first");
    rt::pushResult("text");
    EXPECT_EQ(rt::takeResult(), "text");
    EXPECT_EQ(rt::takeResult(), "");
}

TEST(RuntimeDeathTest, FatalEndsTheProcessWithItsMessage) {
    EXPECT_DEATH(rt::fatal("Internal error : sbybt line 774"), "Internal error : sbybt line 774");
}

TEST(Runtime, ClockAdvances) {
    const uint64_t a = rt::clockHundredths();
    rt::sleepHundredths(2);
    // Asks for one tick after sleeping two, which leaves room for clock granularity.
    EXPECT_GE(rt::clockHundredths(), a + 1);
}

} // namespace
} // namespace qz
