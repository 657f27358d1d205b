/*
 * Gives the driver tests a known starting point and short ways to call TESTDRIVER directly, below
 * the files:: commands. SetUp clears the world, services, error, result and leftover operands,
 * which would otherwise carry over between tests. The helpers pack arguments or push an operand
 * and then go through call.
 */
#pragma once
#include "platform/core/ArgList.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "tests/frame/TestDriver.h"

#include <gtest/gtest.h>

namespace qz::test {

// A fresh test world with the files "ONE" (records "a", "c", "b") and "TWO" (empty).
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWorld();
        rt::services() = rt::Services{};
        rt::clearError();
        rt::takeResult();
        std::string drop;
        // Operands are taken until none is left, since a stray one could be read by the next
        // test's first operation.
        while (rt::takeOperand(drop)) {
        }
        world().files["ONE"].records = {pad("a"), pad("c"), pad("b")};
        world().files["TWO"];
    }
    void TearDown() override { rt::services() = rt::Services{}; }

    static std::string pad(std::string_view text) {
        std::string s(text);
        // Pads "a" to eight characters with blanks; longer text is cut to eight.
        s.resize(kRecordLength, ' ');
        return s;
    }

    // Calls the entry function with the error state cleared first.
    static int32_t call(TestDeclaration& d, uint16_t op, const uint8_t* args = nullptr) {
        rt::clearError();
        return TESTDRIVER(op, &d.decl, args);
    }
    static int32_t open(TestDeclaration& d, uint16_t mode = access::ReadWrite | access::DenyNone) {
        ArgPacker args;
        args.word(mode);
        return call(d, OP_OPEN, args.data());
    }
    static int32_t withKey(TestDeclaration& d, uint16_t op) {
        ArgPacker args;
        args.key(&d.key);
        return call(d, op, args.data());
    }
    static int32_t withOperand(TestDeclaration& d, uint16_t op, std::string_view operand) {
        rt::pushOperand(operand);
        return call(d, op);
    }
};

} // namespace qz::test
