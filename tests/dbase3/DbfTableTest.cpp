// DBF tables: create and open checks, field values, records in both buffer modes, delete,
// recall, pack, and the table locks.
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/EngineContext.h"
#include "platform/core/FaultFileIo.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz::xb {
namespace {

using test::fieldNumber;
using test::fieldText;
using test::fileBytes;
using test::writeBytes;

// Exercises DBF tables through handles: the helpers create and open a table from one shared
// five-field definition, put values into the handle's record buffer and write that buffer as a
// record. Results are checked through the engine and, where layout matters, as raw file bytes,
// with sizes worked out from header 193 and record 36. One derived fixture repeats the record
// tests in both buffer modes. Another opens two shared handles on one table so that their locks
// collide, and inspects the lock list kept in the engine context.
class DbfTableTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::EngineSession session;

    // NAME C(10), AMOUNT N(6,2), DUE D, PAID L, NOTES M: header 193, record 36.
    static inline const DbfFieldDef Fields[] = {{"name", 'c', 10, 0},
                                                {"AMOUNT", 'N', 6, 2},
                                                {"DUE", 'D', 0, 0},
                                                {"PAID", 'L', 0, 0},
                                                {"NOTES", 'M', 0, 0}};

    // Failures are recorded with EXPECT because the function returns a value, so a test carries on
    // with handle -1 if the table cannot be made or opened.
    int create(const char* name = "T.DBF", int dialect = 1, uint16_t flags = 0) {
        EXPECT_EQ(dbfCreate(name, Fields, dialect), 0);
        return open(name, flags);
    }
    int open(const char* name, uint16_t flags = 0) {
        int h = -1;
        EXPECT_EQ(dbfOpen(name, flags, h), 0);
        return h;
    }
    // Sets only the first two fields; the others go out as the record buffer holds them. The
    // engine fills in the new record's number, which counts from 1.
    static uint32_t append(int h, const char* name, double amount) {
        uint32_t r = 0;
        EXPECT_EQ(dbfFieldPutText(h, 0, name), 0);
        EXPECT_EQ(dbfFieldPut(h, 1, &amount), 0);
        EXPECT_EQ(dbfWrite(h, WriteAppend, r), 0);
        return r;
    }
};

TEST_F(DbfTableTest, CreateWritesHeaderDescriptorsAndTerminators) {
    // Both fields sit at their limits: 254 is the longest character field, and 19 with 15 decimals
    // the largest numeric one. The lower-case type must come out as 'N'.
    const DbfFieldDef plain[] = {{"A", 'C', 300 - 46, 0}, {"B", 'n', 19, 15}};
    ASSERT_EQ(dbfCreate("P.DBF", plain, 1), 0);
    auto bytes = fileBytes("P.DBF");
    ASSERT_EQ(bytes.size(), 32 + 64 + 2u);
    EXPECT_EQ(bytes[0], 0x03);
    // Header numbers are stored low byte first. The header is 32 bytes, two descriptors of 32 and
    // the 0x0D, so 97; the record is a delete mark plus 254 and 19, so 274.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 97);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 1 + 254 + 19);
    EXPECT_EQ(bytes[32 + 11], 'C');
    EXPECT_EQ(bytes[32 + 16], 254);
    EXPECT_EQ(bytes[32 + 17], 0);
    EXPECT_EQ(bytes[64 + 11], 'N');
    EXPECT_EQ(bytes[64 + 17], 15);
    EXPECT_EQ(bytes[96], 0x0D);
    EXPECT_EQ(bytes[97], 0x1A);

    ASSERT_EQ(dbfCreate("M.DBF", Fields, 9), 0);
    bytes = fileBytes("M.DBF");
    EXPECT_EQ(bytes[0], 0x83);
    // Dialect 9 adds 32 bytes after the five descriptors: 0x0D at 192, then zeros from 193 to 223.
    // Records would start at 224, where an empty table has its end marker.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 32 * 5 + 64);
    EXPECT_EQ(bytes[32], 'N'); // the name was upper-cased
    ASSERT_EQ(bytes.size(), 32 * 5 + 64 + 1u);
    EXPECT_EQ(bytes[192], 0x0D);
    for (size_t i = 193; i < 224; ++i) EXPECT_EQ(bytes[i], 0);
    EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(DbfTableTest, CreateRefusesBadDefinitions) {
    // Most rows step just past one limit: 129 fields, 11 name characters, a 20-wide number. N(3,2)
    // has no room for a digit and the point before its two decimals, while N(19,16) has the room
    // but passes the cap of 15. Sixteen fields of 250 are each legal, yet with the delete mark
    // they add up to a 4001-byte record.
    struct Case {
        std::vector<DbfFieldDef> fields;
        int dialect;
        Result expected;
    } cases[] = {
        {{}, 1, code::InvalidFieldCount},
        {std::vector<DbfFieldDef>(129, {"A", 'C', 1, 0}), 1, code::InvalidFieldCount},
        {{{"A", 'C', 1, 0}}, 10, code::InvalidVersion},
        {{{"", 'C', 1, 0}}, 1, code::InvalidFieldName},
        {{{"ELEVENCHARS", 'C', 1, 0}}, 1, code::InvalidFieldName},
        {{{"A", 'C', 0, 0}}, 1, code::BadFieldLength},
        {{{"A", 'C', 255, 0}}, 1, code::BadFieldLength},
        {{{"A", 'N', 20, 0}}, 1, code::BadFieldLength},
        {{{"A", 'N', 3, 2}}, 1, code::InvalidDecimals},
        {{{"A", 'N', 19, 16}}, 1, code::InvalidDecimals},
        {{{"A", 'F', 8, 2}}, 1, code::InvalidFieldType},
        {{{"A", 'X', 8, 0}}, 1, code::InvalidFieldType},
        {std::vector<DbfFieldDef>(16, {"A", 'C', 250, 0}), 1, code::InvalidRecordLength},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbfCreate("BAD.DBF", c.fields, c.dialect), c.expected) << c.expected;
    // The smallest accepted shapes next to the refused ones: N(4,2) has exactly one digit and the
    // point before its decimals.
    const DbfFieldDef fits[] = {{"A", 'N', 1, 0}, {"B", 'N', 4, 2}};
    EXPECT_EQ(dbfCreate("OK.DBF", fits, 0), 0);
}

TEST_F(DbfTableTest, OpenOfNewTableHasNoRecordsAndNoStatus) {
    const int h = create();
    // Starts at a wrong value so that the zero checked below must have been written by the call.
    uint32_t count = 99;
    EXPECT_EQ(dbfRecordCount(h, count), 0);
    EXPECT_EQ(count, 0u);
    const DbfTable* t = dbfTable(h);
    EXPECT_EQ(t->dialect, 1);
    EXPECT_TRUE(t->hasMemo);
    ASSERT_EQ(t->fields.size(), 5u);
    EXPECT_STREQ(t->fields[0].name, "NAME");
    // The delete mark takes offset 0 and NAME the next ten, so AMOUNT starts at 11. Its largest
    // value, 999.99, is three digits, the point and two decimals in six columns.
    EXPECT_EQ(t->fields[1].offset, 11u);
    EXPECT_DOUBLE_EQ(t->fields[1].largest, 999.99);
    EXPECT_EQ(t->header.recordLength, 36);
    // Whole records only: 14 records of 36 bytes take 504 of the 512 bytes.
    EXPECT_EQ(t->block.capacity, 512u / 36);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, PaddedHeaderOpensAsDialectNine) {
    ASSERT_EQ(dbfCreate("T.DBF", Fields, 9), 0);
    // Opened with dialect 1 on purpose: the padded header in the file decides, not the flag.
    const int h = open("T.DBF", 1);
    EXPECT_EQ(dbfTable(h)->dialect, 9);
    EXPECT_EQ(dbfTable(h)->fields.size(), 5u);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, OpenChecksTheHeader) {
    ASSERT_EQ(dbfCreate("T.DBF", Fields, 1), 0);
    const auto good = fileBytes("T.DBF");
    // Each row damages one byte of a good header. Header length 196 does not fit a whole number of
    // descriptors, and record length 37 disagrees with the fields, which add up to 36.
    struct Case {
        size_t offset;
        uint8_t value;
        Result expected;
    } cases[] = {
        {0, 0x04, code::InvalidVersion},        {0, 0x03, code::InvalidVersion}, // memo bit missing
        {8, 193 + 3, code::HeaderLengthError},  {2, 13, code::ChangeDateError},
        {2, 0, code::ChangeDateError},          {3, 0, code::ChangeDateError},
        {3, 32, code::ChangeDateError},         {10, 37, code::InvalidRecordLength},
        {32 + 11, 'X', code::InvalidFieldType}, {32 + 10, 'X', code::InvalidFieldName},
    };
    for (const Case& c : cases) {
        auto bad = good;
        bad[c.offset] = c.value;
        // A name is bad here only if its 11 bytes hold no NUL. Changing the last byte alone would
        // leave the NUL after NAME, so the whole name is overwritten.
        if (c.offset == 32 + 10) std::memset(&bad[32], 'X', 11);
        writeBytes("BAD.DBF", bad);
        // A plausible handle number, to show that a failed open overwrites it with -1.
        int h = 7;
        EXPECT_EQ(dbfOpen("BAD.DBF", 0, h), c.expected) << c.offset;
        EXPECT_EQ(h, -1);
    }
    // A refused open must also give back the handle it was using.
    EXPECT_EQ(context()->openHandles, 0);
    int h = 0;
    EXPECT_EQ(dbfOpen("T.DBF", 10, h), code::InvalidCommand);
    EXPECT_EQ(dbfOpen("NONE.DBF", 0, h), code::FileNotFound);
    writeBytes("SHORT.DBF", {0x03, 0x60});
    EXPECT_EQ(dbfOpen("SHORT.DBF", 0, h), code::FileReadFailure);
    auto lateYear = good;
    lateYear[1] = 126; // written in 2026
    writeBytes("LATE.DBF", lateYear);
    EXPECT_EQ(dbfOpen("LATE.DBF", 0, h), 0);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, FileSizeMustAgreeWithTheHeader) {
    const int h = create();
    append(h, "ONE", 1);
    append(h, "TWO", 2);
    ASSERT_EQ(dbfClose(h), 0);
    const auto good = fileBytes("T.DBF");
    ASSERT_EQ(good.size(), 193 + 2 * 36 + 1u);
    // The good file is 193 + 72 + 1 = 266 bytes. One byte less only loses the end marker, and 35
    // more make 301, exactly three whole records without a marker; both are accepted. Two less
    // cuts into the last record, and one more fits neither pattern.
    struct Case {
        long delta;
        Result expected;
    } cases[] = {{0, 0}, {-1, 0}, {36 - 1, 0}, {-2, code::SizeMismatch}, {1, code::SizeMismatch}};
    for (const Case& c : cases) {
        auto bytes = good;
        bytes.resize(size_t(long(good.size()) + c.delta), 0x1A);
        writeBytes("S.DBF", bytes);
        int s = -1;
        EXPECT_EQ(dbfOpen("S.DBF", 0, s), c.expected) << c.delta;
        // A size mismatch is a warning: the handle is still open and has to be closed.
        ASSERT_GE(s, 0);
        EXPECT_EQ(dbfClose(s), 0);
    }
}

TEST_F(DbfTableTest, NumericLimitsAndLargestMagnitude) {
    const int h = create();
    // The sign takes a column, so the negative limit is -99.99 while the positive one is 999.99.
    // 12.25 comes last because the checks below expect it in the field.
    for (double fits : {999.99, -99.99, 0.0, 12.25}) EXPECT_EQ(dbfFieldPut(h, 1, &fits), 0) << fits;
    EXPECT_EQ(fieldText(h, 1), " 12.25");
    // 999.999 is below 1000 but rounds to 1000.00, which needs seven columns; -999.99 needs seven
    // as well.
    for (double bad : {1000.0, 999.999, -999.99, 1e300})
        EXPECT_EQ(dbfFieldPut(h, 1, &bad), code::BadData) << bad;
    EXPECT_EQ(fieldText(h, 1), " 12.25"); // a refused value leaves the field alone
    EXPECT_DOUBLE_EQ(fieldNumber(h, 1), 12.25);
    // Blanks in a numeric field read as zero, not as an error.
    EXPECT_EQ(dbfFieldPutText(h, 1, ""), 0);
    EXPECT_EQ(fieldNumber(h, 1), 0.0);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, FieldValuesOfEveryType) {
    const int h = create();
    // An over-long text is cut to the field width and stored; the status only reports the loss.
    EXPECT_EQ(dbfFieldPut(h, 0, "ABCDEFGHIJKL"), code::ValueCut);
    EXPECT_EQ(fieldText(h, 0), "ABCDEFGHIJ");
    EXPECT_EQ(dbfFieldPut(h, 0, "Smith"), 0);
    // Text comes back at full width with its padding, so the buffer needs the ten characters and a
    // NUL.
    char text[11];
    EXPECT_EQ(dbfFieldGet(h, 0, text), 0);
    EXPECT_STREQ(text, "Smith     ");

    char date[9];
    EXPECT_EQ(dbfFieldGet(h, 2, date), 0);
    EXPECT_STREQ(date, "        ");
    EXPECT_EQ(dbfFieldPut(h, 2, "19940820"), 0);
    EXPECT_EQ(dbfFieldGet(h, 2, date), 0);
    EXPECT_STREQ(date, "19940820");
    // One impossible day, one string that is too short and two with characters that are not
    // digits. Empty and all-blank texts are accepted below and mean no date.
    for (const char* bad : {"19940230", "1994082", "1994-8-2", "abcdefgh"})
        EXPECT_EQ(dbfFieldPut(h, 2, bad), code::InvalidDate) << bad;
    EXPECT_EQ(dbfFieldPut(h, 2, ""), 0);
    EXPECT_EQ(fieldText(h, 2), "        ");
    EXPECT_EQ(dbfFieldPut(h, 2, "    "), 0);
    EXPECT_EQ(fieldText(h, 2), "        ");

    // Typed input takes letters in either case or 0 and 1. Reading gives 1 or 0, and '?' for a
    // field stored as blank.
    struct Logical {
        uint8_t in;
        char stored;
        uint8_t out;
    } logicals[] = {{'T', 'T', 1}, {'y', 'T', 1}, {1, 'T', 1},     {'F', 'F', 0},
                    {'n', 'F', 0}, {0, 'F', 0},   {'?', ' ', '?'}, {' ', ' ', '?'}};
    for (const Logical& l : logicals) {
        ASSERT_EQ(dbfFieldPut(h, 3, &l.in), 0) << int(l.in);
        EXPECT_EQ(fieldText(h, 3), std::string(1, l.stored));
        uint8_t got = 77;
        EXPECT_EQ(dbfFieldGet(h, 3, &got), 0);
        EXPECT_EQ(got, l.out);
    }
    const uint8_t x = 'X';
    EXPECT_EQ(dbfFieldPut(h, 3, &x), code::BadData);
    // The text form stores the character without the check that refused 'X' above. Reading it back
    // succeeds but leaves the caller's variable as it was.
    EXPECT_EQ(dbfFieldPutText(h, 3, "Q"), 0);
    uint8_t unchanged = 77;
    EXPECT_EQ(dbfFieldGet(h, 3, &unchanged), 0);
    EXPECT_EQ(unchanged, 77);

    uint32_t block = 0;
    EXPECT_EQ(dbfFieldGet(h, 4, &block), 0);
    EXPECT_EQ(block, 0u);
    // The largest 32-bit number has ten digits and fills the field exactly, so no block number can
    // overflow it.
    block = 4294967295u;
    EXPECT_EQ(dbfFieldPut(h, 4, &block), 0);
    EXPECT_EQ(fieldText(h, 4), "4294967295");
    block = 12;
    EXPECT_EQ(dbfFieldPut(h, 4, &block), 0);
    EXPECT_EQ(fieldText(h, 4), "        12");
    uint32_t back = 0;
    EXPECT_EQ(dbfFieldGet(h, 4, &back), 0);
    EXPECT_EQ(back, 12u);
    block = 0;
    EXPECT_EQ(dbfFieldPut(h, 4, &block), 0);
    EXPECT_EQ(fieldText(h, 4), "          ") << "no memo is stored as blanks";
    back = 12;
    EXPECT_EQ(dbfFieldGet(h, 4, &back), 0);
    EXPECT_EQ(back, 0u);

    // Field numbers run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(dbfFieldGet(h, 5, text), code::InvalidFieldCount);
    EXPECT_EQ(dbfFieldPut(h, -1, text), code::InvalidFieldCount);
    EXPECT_EQ(dbfClose(h), 0);
}

// Both buffer modes must give the same file.
class DbfModes : public DbfTableTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(DbfModes, AppendReadUpdateAndTheEndMarker) {
    const int h = create("T.DBF", 1, GetParam());
    // At 14 records to a block, 40 records cover three blocks in buffered mode, so the test
    // crosses block boundaries.
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(append(h, ("N" + std::to_string(i)).c_str(), i * 1.5), uint32_t(i));
    uint32_t r = 7;
    // The read loads the whole record first, so changing only the name keeps the amount 10.5,
    // which the loop at the end checks.
    ASSERT_EQ(dbfRead(h, r), 0);
    EXPECT_EQ(dbfFieldPutText(h, 0, "SEVEN"), 0);
    ASSERT_EQ(dbfWrite(h, WriteUpdate, r), 0);
    // Record numbers start at 1, so 0 and one past the last are both out of range, for updates as
    // well as reads.
    for (uint32_t bad : {0u, 41u}) {
        EXPECT_EQ(dbfRead(h, bad), code::SeekFailed);
        EXPECT_EQ(dbfWrite(h, WriteUpdate, bad), code::SeekFailed);
    }
    EXPECT_EQ(dbfWrite(h, 1, r), code::InvalidCommand);
    ASSERT_EQ(dbfClose(h), 0);

    const auto bytes = fileBytes("T.DBF");
    ASSERT_EQ(bytes.size(), 193 + 40 * 36 + 1u);
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(bytes[4], 40);
    const int again = open("T.DBF", GetParam());
    // Going backwards makes the buffered mode load earlier blocks again. The index is unsigned, so
    // the loop has to stop at 1.
    for (uint32_t i = 40; i >= 1; --i) {
        ASSERT_EQ(dbfRead(again, i), 0);
        std::string name = i == 7 ? "SEVEN" : "N" + std::to_string(i);
        name.resize(10, ' ');
        EXPECT_EQ(fieldText(again, 0), name);
        EXPECT_DOUBLE_EQ(fieldNumber(again, 1), i * 1.5);
    }
    EXPECT_EQ(dbfClose(again), 0);
}

TEST_P(DbfModes, DeleteRecallAndPack) {
    const int h = create("T.DBF", 1, GetParam());
    for (int i = 1; i <= 30; ++i) append(h, std::to_string(i).c_str(), i);
    // Fifteen even records are marked and record 4 is then recalled, so 14 go and 16 stay. Packing
    // keeps the order, 1, 3, 4 and so on, which makes the old record 4 the new record 3.
    for (uint32_t r = 2; r <= 30; r += 2) ASSERT_EQ(dbfDelete(h, r), 0);
    EXPECT_EQ(dbfRead(h, 4), code::RecordDeleted);
    EXPECT_EQ(dbfRecall(h, 4), 0);
    EXPECT_EQ(dbfRead(h, 4), 0);
    EXPECT_EQ(dbfDelete(h, 31), code::SeekFailed);
    ASSERT_EQ(dbfPack(h), 0);
    uint32_t count = 0;
    ASSERT_EQ(dbfRecordCount(h, count), 0);
    EXPECT_EQ(count, 16u);
    ASSERT_EQ(dbfRead(h, 3), 0);
    EXPECT_EQ(fieldText(h, 0), "4         ");
    // The handle survives the pack and keeps the flags it was opened with.
    EXPECT_EQ(dbfTable(h)->openFlags, GetParam());
    ASSERT_EQ(dbfClose(h), 0);
    // The backup holds all 30 records, deleted ones included, and the working file must be gone.
    EXPECT_EQ(fileBytes("T.BAK").size(), 193 + 30 * 36 + 1u);
    EXPECT_EQ(fileBytes("T.DBF").size(), 193 + 16 * 36 + 1u);
    EXPECT_FALSE(fileIo().exists("0.DBF"));
}

INSTANTIATE_TEST_SUITE_P(Buffers, DbfModes, ::testing::Values(uint16_t(0), openflag::SingleRecord));

TEST_F(DbfTableTest, UnpackedRecordsRoundTrip) {
    const int h = create();
    const DbfTable* t = dbfTable(h);
    // The unpacked form is a delete mark, text with a NUL, a double, an 11-byte date slot, one
    // logical byte and a 32-bit block number. That puts the fields at 1, 12, 20, 31 and 32.
    ASSERT_EQ(unpackedRecordSize(*t), 1 + 11 + 8 + 11 + 1 + 4u);
    std::vector<uint8_t> in(unpackedRecordSize(*t), 0);
    in[0] = ' ';
    std::memcpy(&in[1], "Jones", 6);
    const double amount = -12.5;
    // Offset 12 is not a multiple of eight, so the double is copied bytewise instead of through a
    // pointer.
    std::memcpy(&in[12], &amount, 8);
    std::memcpy(&in[20], "20240229", 9);
    in[31] = 'T';
    const uint32_t block = 3;
    std::memcpy(&in[32], &block, 4);
    uint32_t r = 0;
    ASSERT_EQ(dbfWrite(h, WriteAppend, r, in.data()), 0);
    // Filled with a nonzero byte so that the string checks pass only if the read writes the
    // closing NULs itself.
    std::vector<uint8_t> out(in.size(), 0xEE);
    ASSERT_EQ(dbfRead(h, r, out.data()), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&out[1]), "Jones     ");
    double back;
    std::memcpy(&back, &out[12], 8);
    EXPECT_EQ(back, -12.5);
    EXPECT_STREQ(reinterpret_cast<const char*>(&out[20]), "20240229");
    EXPECT_EQ(out[31], 1);
    uint32_t blockBack;
    std::memcpy(&blockBack, &out[32], 4);
    EXPECT_EQ(blockBack, 3u);
    in[31] = 'Z';
    EXPECT_EQ(dbfWrite(h, WriteUpdate, r, in.data()), code::BadData);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, DeletingADeletedRecordWritesNothing) {
    const int h = create("T.DBF", 1, openflag::SingleRecord);
    append(h, "A", 1);
    ASSERT_EQ(dbfDelete(h, 1), 0);
    // Single-record mode matters here: the recall has to reach the file at once for its write to
    // be counted.
    FaultFileIo counting;
    setFileIo(&counting);
    EXPECT_EQ(dbfDelete(h, 1), 0);
    EXPECT_EQ(counting.counts().writes, 0u);
    EXPECT_EQ(dbfRecall(h, 1), 0);
    EXPECT_GT(counting.counts().writes, 0u);
    // The replacement is a local object, so the default file access must be back before the test
    // returns and the fixture still uses files.
    setFileIo(nullptr);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, FailedWritesAreReported) {
    const int h = create("T.DBF", 1, openflag::SingleRecord);
    FaultFileIo faults;
    setFileIo(&faults);
    // Without block buffering the append itself meets the failing write, so the error comes from
    // this call and not from a later close.
    faults.failWriteAt(1);
    uint32_t r = 0;
    EXPECT_EQ(dbfWrite(h, WriteAppend, r), code::FileWriteFailure);
    setFileIo(nullptr);
    EXPECT_EQ(dbfClose(h), 0);
}

TEST_F(DbfTableTest, ReadOnlyTablesRefuseChanges) {
    EXPECT_EQ(dbfClose(create()), 0);
    const int h = open("T.DBF", openflag::ReadOnly | openflag::LockOnDemand);
    // A read-only table has nothing to lock for, so the request for locks on demand is dropped.
    EXPECT_FALSE(dbfTable(h)->lockOnDemand);
    uint32_t r = 0;
    EXPECT_EQ(dbfWrite(h, WriteAppend, r), code::ReadOnly);
    // The table is empty, so this result also shows that the read-only check comes before the
    // record range check.
    EXPECT_EQ(dbfDelete(h, 1), code::ReadOnly);
    EXPECT_EQ(dbfPack(h), code::ReadOnly);
    EXPECT_EQ(dbfClose(h), 0);
}

// Record 3 of a table with header length 97 and record length 50.
class TableLocks : public DbfTableTest {
protected:
    int a = -1, b = -1;
    void SetUp() override {
        const DbfFieldDef f[] = {{"A", 'C', 20, 0}, {"B", 'C', 29, 0}};
        ASSERT_EQ(dbfCreate("L.DBF", f, 1), 0);
        a = open("L.DBF", openflag::Shared | openflag::SingleRecord);
        b = open("L.DBF", openflag::Shared | openflag::SingleRecord);
        for (int i = 0; i < 5; ++i) {
            uint32_t r = 0;
            // A shared append needs the count lock and no record lock. Both handles were opened
            // while the table was empty, so b has to learn of these records from the file.
            ASSERT_EQ(lockCount(a), 0);
            ASSERT_EQ(dbfWrite(a, WriteAppend, r), 0);
            ASSERT_EQ(unlockCount(a), 0);
        }
    }
    void TearDown() override {
        EXPECT_EQ(dbfClose(a), 0);
        EXPECT_EQ(dbfClose(b), 0);
    }
    // Returns a copy, so each call is a snapshot and a later lock does not change one already
    // taken.
    static std::vector<LockEntry> locks() { return context()->locks; }
};

TEST_F(TableLocks, RecordRegionsAndRepeatedLocks) {
    ASSERT_EQ(lockRecord(a, 3), 0);
    ASSERT_EQ(locks().size(), 1u);
    // Record 3 starts after the header and two records: 97 + 2 * 50 = 197.
    EXPECT_EQ(locks()[0].offset, 197u);
    EXPECT_EQ(locks()[0].length, 50u);
    // Locking again what the handle already holds succeeds without a second entry, so one unlock
    // is enough.
    ASSERT_EQ(lockRecord(a, 3), 0);
    EXPECT_EQ(locks().size(), 1u);
    EXPECT_EQ(dbfTable(a)->lockState, lockstate::Records);
    EXPECT_EQ(lockRecord(b, 3), code::LockViolation);
    EXPECT_EQ(dbfTable(b)->lockState, lockstate::None);
    EXPECT_EQ(lockRecord(b, 4), 0);
    EXPECT_EQ(unlockRecord(a, 2), 0); // never locked
    EXPECT_EQ(locks().size(), 2u);
    ASSERT_EQ(lockCount(a), 0);
    // The count lock covers header bytes 4 to 7, where the record count is stored.
    EXPECT_EQ(locks().back().offset, 4u);
    EXPECT_EQ(locks().back().length, 4u);
    EXPECT_EQ(dbfTable(a)->lockState, lockstate::Records | lockstate::Count);
    ASSERT_EQ(unlockRecord(a, 3), 0);
    EXPECT_EQ(dbfTable(a)->lockState, lockstate::Count);
    EXPECT_EQ(dbfTable(a)->lockCount, 1);
    EXPECT_EQ(lockCount(b), code::LockViolation);
    ASSERT_EQ(unlockCount(a), 0);
    // Once the count is released another handle may append, so the header kept in memory can no
    // longer be relied on.
    EXPECT_TRUE(dbfTable(a)->headerStale);
    EXPECT_EQ(lockCount(b), 0);
}

TEST_F(TableLocks, LockFileReplacesRecordLocks) {
    ASSERT_EQ(lockRecord(a, 1), 0);
    ASSERT_EQ(lockRecord(a, 2), 0);
    ASSERT_EQ(lockCount(a), 0);
    // The handle's own three locks do not stand in its way: they are replaced by one entry over
    // the whole range.
    ASSERT_EQ(lockFile(a), 0);
    ASSERT_EQ(locks().size(), 1u);
    EXPECT_EQ(locks()[0].offset, 0u);
    EXPECT_EQ(locks()[0].length, 0x7FFFFFFFu);
    EXPECT_EQ(dbfTable(a)->lockState, lockstate::Whole);
    EXPECT_EQ(dbfTable(a)->lockCount, 1);
    EXPECT_EQ(lockRecord(b, 5), code::LockViolation);
    EXPECT_EQ(lockRecord(a, 5), 0); // covered by the whole-file lock
    EXPECT_EQ(locks().size(), 1u);
    ASSERT_EQ(unlockAll(a), 0);
    EXPECT_TRUE(locks().empty());
    EXPECT_EQ(lockRecord(b, 1), 0);
    // A single record held by the other handle is enough to refuse the whole file, and the refusal
    // leaves no partial state behind.
    EXPECT_EQ(lockFile(a), code::LockViolation);
    EXPECT_EQ(dbfTable(a)->lockState, lockstate::None);
}

TEST_F(TableLocks, SharedWritesNeedTheirLocks) {
    uint32_t r = 2;
    // Reading a shared table needs no lock; only the three kinds of change below do.
    ASSERT_EQ(dbfRead(b, r), 0);
    EXPECT_EQ(dbfWrite(b, WriteUpdate, r), code::MustLockFirst);
    EXPECT_EQ(dbfDelete(b, r), code::MustLockFirst);
    EXPECT_EQ(dbfWrite(b, WriteAppend, r), code::MustLockFirst);
    ASSERT_EQ(lockRecord(b, 2), 0);
    EXPECT_EQ(dbfDelete(b, 2), 0);
    EXPECT_EQ(dbfRead(a, 2), code::RecordDeleted);
}

TEST_F(TableLocks, LockOnDemandTakesAndReleasesItsLocks) {
    const int c = open("L.DBF", openflag::LockOnDemand);
    // Locking on demand turns on single-record mode by itself, without its flag.
    EXPECT_TRUE(dbfTable(c)->singleRecord);
    uint32_t r = 0;
    ASSERT_EQ(dbfWrite(c, WriteAppend, r), 0);
    EXPECT_EQ(r, 6u);
    ASSERT_EQ(dbfDelete(c, 3), 0);
    EXPECT_TRUE(locks().empty());
    uint32_t count = 0;
    ASSERT_EQ(dbfRecordCount(a, count), 0); // a shared table re-reads its count
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(lockRecord(a, 4), 0);
    // Locks taken on demand do not wait: a collision comes straight back to the caller, who has to
    // try again.
    EXPECT_EQ(dbfDelete(c, 4), code::LockViolation);
    ASSERT_EQ(lockCount(a), 0);
    EXPECT_EQ(dbfWrite(c, WriteAppend, r), code::LockViolation);
    ASSERT_EQ(unlockAll(a), 0);
    EXPECT_EQ(dbfClose(c), 0);
}

} // namespace
} // namespace qz::xb
