#include "drivers/frame/StateTable.h"
#include "drivers/frame/FileState.h"
#include "platform/core/Operations.h"

#include <gtest/gtest.h>

namespace qz::frame {
namespace {

constexpr uint16_t OPEN = ST_OPEN, CUR = ST_CURRENT, TRANS = ST_TRANSACTION, BATCH = ST_BATCH,
                   LOCKED = ST_LOCKED, POS = ST_POSITIONED, WRIT = ST_WRITABLE, EXCL = ST_EXCLUSIVE;

struct Case {
    uint16_t op;
    uint16_t state;
    int expected;
};

// The decision order: a missing open bit first, then (for an open file) a missing current or
// sequence start, exclusive access, write access; forbidden bits only when nothing is missing,
// already-open before a transaction; everything else refused silently.
const Case kCases[] = {
    {OP_OPEN, 0, 0},
    {OP_OPEN, OPEN, err::AlreadyOpen},
    {OP_CREATE, OPEN | TRANS, err::AlreadyOpen},
    {OP_COPY, 0, 0},
    {OP_BEGIN_TRANSACTION, OPEN, 0},
    {OP_BEGIN_TRANSACTION, OPEN | TRANS, err::InTransaction},
    {OP_CLOSE, OPEN | TRANS, err::InTransaction},
    {OP_BUILD_ALL, OPEN | WRIT | EXCL | TRANS, err::InTransaction},
    {OP_UNLOCK, OPEN | LOCKED | TRANS, err::InTransaction},
    {OP_LOCK, OPEN | LOCKED, err::Refused},
    {OP_BEGIN_BATCH, OPEN | BATCH, err::Refused},
    {OP_NEXT, 0, err::NotOpen},
    {OP_NEXT, POS, err::NotOpen},
    {OP_NEXT, OPEN, err::NoRecord},
    {OP_NEXT, OPEN | POS, 0},
    {OP_BUILD_DYNAMIC, TRANS, err::NotOpen}, // forbidden bits are not looked at
    {OP_EMPTY, WRIT | EXCL, err::NotOpen},
    {OP_DELETE, OPEN, err::NoRecord},
    {OP_DELETE, OPEN | WRIT, err::NoRecord},
    {OP_DELETE, OPEN | CUR, err::AccessDenied},
    {OP_DELETE, OPEN | CUR | WRIT, 0},
    {OP_ADD, OPEN, err::AccessDenied},
    {OP_BUILD_ALL, 0, 0}, // a closed file: the driver opens it itself
    {OP_BUILD_KEY, WRIT, 0},
    {OP_BUILD_ALL, OPEN, err::ExclusiveRequired},
    {OP_BUILD_ALL, OPEN | WRIT, err::ExclusiveRequired},
    {OP_BUILD_ALL, OPEN | EXCL, err::AccessDenied},
    {OP_BUILD_ALL, OPEN | WRIT | EXCL, 0},
    {OP_PACK, OPEN | EXCL | WRIT, 0},
    {OP_UNLOCK, OPEN, err::Refused},
    {OP_END_BATCH, OPEN, err::Refused},
    {OP_COMMIT, OPEN, err::Refused},
    {OP_ROLLBACK, OPEN | TRANS, 0},
    {OP_POINTER, 0, err::NotOpen},
    {OP_POINTER, OPEN, err::NoRecord},
    {OP_POSITION, OPEN | POS, err::NoRecord},
    {OP_EOF, OPEN, err::NoRecord},
    {OP_SKIP, OPEN | CUR, err::NoRecord},
    {OP_SEND, 0, 0},
    {OP_NAME, 0, 0},
    {OP_PROBE - 1, 0, err::NotOpen},
};

TEST(StateTable, DecisionOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " state " << c.state);
        const StateRow* row = stateRow(c.op);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(checkState(*row, c.state), c.expected);
    }
}

TEST(StateTable, CodesOutsideTheTableHaveNoRow) {
    EXPECT_NE(stateRow(0), nullptr);
    EXPECT_NE(stateRow(73), nullptr);
    EXPECT_EQ(stateRow(74), nullptr);
    EXPECT_EQ(stateRow(65535), nullptr);
}

} // namespace
} // namespace qz::frame
