/*
 * Sends option texts with OP_SEND to the test driver and checks the return value, the posted error
 * and the text reply. It also watches decl.driverFile, the per-file record, which must survive on
 * an open file and be gone after REGISTER, FREEFILE or VALIDATEFILE on a closed one. The entries
 * in world().log show which calls went on to the driver.
 */
#include "drivers/frame/CommonOptions.h"
#include "tests/frame/FrameFixture.h"

#include <cstdint>

namespace qz::test {
namespace {

using CommonOptionsTest = FrameTest;

TEST_F(CommonOptionsTest, RegisterAnswersTheRegistrationAddress) {
    const auto address = reinterpret_cast<uintptr_t>(&kTestRegistration);
    TestDeclaration one("ONE");
    // The return value has 32 bits, so on a 64-bit build it keeps only the low half of the
    // address; the text reply carries it whole.
    EXPECT_EQ(withOperand(one, OP_SEND, "REGISTER"), static_cast<int32_t>(address));
    EXPECT_EQ(rt::takeResult(), std::to_string(address));
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(one.decl.driverFile, nullptr); // released: the file is not open

    open(one);
    withOperand(one, OP_SEND, "REGISTER");
    EXPECT_EQ(rt::takeResult(), std::to_string(address));
    EXPECT_NE(one.decl.driverFile, nullptr);
    EXPECT_TRUE(one.state() & frame::ST_OPEN);
}

TEST_F(CommonOptionsTest, FreeFileReleasesAClosedFileOnly) {
    TestDeclaration one("ONE");
    open(one);
    withOperand(one, OP_SEND, "FREEFILE");
    EXPECT_EQ(rt::errorCode(), err::AlreadyOpen);
    EXPECT_EQ(rt::takeResult(), "");
    EXPECT_NE(one.decl.driverFile, nullptr);
    call(one, OP_CLOSE);

    TestDeclaration two("TWO");
    // Asking for the name attaches a per-file record without opening the file, which gives
    // FREEFILE something to release.
    call(two, OP_NAME);
    ASSERT_NE(two.decl.driverFile, nullptr);
    withOperand(two, OP_SEND, "FREEFILE");
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(two.decl.driverFile, nullptr);
}

TEST_F(CommonOptionsTest, ValidateFileOpensAndClosesThroughTheDriver) {
    TestDeclaration one("ONE");
    withOperand(one, OP_SEND, "VALIDATEFILE");
    EXPECT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(one.decl.driverFile, nullptr);
    const std::vector<LoggedCall> expected = {{OP_OPEN, "ONE", 0x42}, {OP_CLOSE, "ONE", 0}};
    EXPECT_EQ(world().log, expected);
}

TEST_F(CommonOptionsTest, ValidateFileReportsTheOpensError) {
    TestDeclaration missing("MISSING");
    withOperand(missing, OP_SEND, "VALIDATEFILE");
    EXPECT_EQ(rt::errorCode(), err::NotFound);
    EXPECT_EQ(rt::errorFile(), &missing.decl);
    EXPECT_EQ(missing.decl.driverFile, nullptr);
    ASSERT_EQ(world().log.size(), 1u); // no close after the failed open
}

TEST_F(CommonOptionsTest, ValidateFileOnAnOpenFileFails) {
    TestDeclaration one("ONE");
    open(one);
    // Drops the entry of the open above, so an empty log proves that the refused option never
    // reached the driver.
    world().log.clear();
    withOperand(one, OP_SEND, "VALIDATEFILE");
    EXPECT_EQ(rt::errorCode(), err::AlreadyOpen);
    EXPECT_TRUE(world().log.empty());
    EXPECT_TRUE(one.state() & frame::ST_OPEN);
}

TEST_F(CommonOptionsTest, DriverOptionsComeBeforeTheUnknownReply) {
    TestDeclaration one("ONE");
    EXPECT_EQ(withOperand(one, OP_SEND, "PING"), 7);
    EXPECT_EQ(rt::takeResult(), "PONG");
    // Options match exactly: lower case or a trailing space makes REGISTER unknown. An unknown
    // option posts no error, so only the reply text tells.
    for (const char* text : {"QUICKSCAN=on", "", "register", "REGISTER "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(withOperand(one, OP_SEND, text), 0);
        EXPECT_EQ(rt::errorCode(), 0);
        EXPECT_EQ(rt::takeResult(), frame::kUnknownOptionReply);
    }
}

} // namespace
} // namespace qz::test
