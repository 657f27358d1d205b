/*
 * Exercises the Stormbay driver on single tables: opening, key lookups, changes, deletes, memos,
 * key building and the copying, renaming and removing of tables. A test fills the record buffer of
 * a TestTable, calls an operation, then checks the error code, the returned number or what came
 * back in the buffer. The fixture supplies a directory and a declared table that does not exist
 * yet, so a test creates and opens it first, mostly through fresh(). Buffer contents and the
 * current record carry over from one call to the next, so the order of calls matters.
 */
#include "tests/stormbay/DriverSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace qz::sby::test {
namespace {

class DriverRecords : public ::testing::Test {
protected:
    // Declared before the table so that it is destroyed after it: the table's destructor may still
    // release driver state for a file in this directory.
    qz::test::TempDir dir;
    TestTable t;
};

TEST_F(DriverRecords, OpenMissingCreateAndReopen) {
    EXPECT_EQ(t.open(), err::NotFound);
    EXPECT_EQ(t.decl.driverFile, nullptr); // a failed open releases the per-file record
    EXPECT_EQ(t.create(), 0);
    EXPECT_EQ(t.decl.driverFile, nullptr);
    EXPECT_EQ(t.open(), 0);
    EXPECT_EQ(t.open(), err::AlreadyOpen);
    // The full path is given while the table is open; once it is closed, the same operation gives
    // back the declared name.
    EXPECT_EQ(t.textResult(OP_NAME), dir.path() + "/TEST.SBY");
    EXPECT_EQ(t.close(), 0);
    EXPECT_EQ(t.textResult(OP_NAME), "TEST");
}

TEST_F(DriverRecords, OpenRefusals) {
    TestTable noCreate;
    noCreate.decl.attributes = 0x18;
    EXPECT_EQ(noCreate.create(), err::CreateNotAllowed);
    TestTable unnamed("");
    EXPECT_EQ(unnamed.open(), err::BadName);

    ASSERT_EQ(t.create(), 0);
    TestTable other;
    // Length and layout change together, so the declaration agrees with itself and differs only
    // from the stored one. The fourth byte from the end is the low byte of the T:REST width, and
    // 20 + 4 + 75 makes 99.
    other.decl.recordLength = 99; // the stored definition says 100
    other.layout[other.layout.size() - 4] = 75;
    EXPECT_EQ(other.open(), err::DeclarationMismatch);
}

TEST_F(DriverRecords, AddGetPutDeleteThroughTheKeys) {
    ASSERT_EQ(t.fresh(), 0);
    EXPECT_EQ(t.add("Baker", 2, "second note"), 0);
    EXPECT_EQ(t.add("Adams", 1), 0);
    // NAMEKEY allows duplicates, so number 1 in NUMKEY causes the refusal. The counts that follow
    // show that it left no record or name entry behind.
    EXPECT_EQ(t.add("adams", 1), err::DuplicateKey);
    EXPECT_EQ(t.call(OP_RECORDS), 2);
    EXPECT_EQ(t.withKey(OP_KEY_RECORDS, t.nameKey), 2);

    t.set("", 2);
    t.withKey(OP_GET_BY_KEY, t.numberKey);
    ASSERT_EQ(t.error(), 0);
    EXPECT_EQ(t.recordName(), "Baker");
    EXPECT_EQ(t.noteText(), "second note");
    const int32_t baker = t.call(OP_POINTER);

    t.set("Carter", 2);
    t.setNote("changed");
    t.call(OP_PUT);
    EXPECT_EQ(t.error(), 0);
    // The lookup folds case, and number 0 plays no part in it. Success means the put moved the
    // name entry from Baker to Carter; the equal pointer means the record kept its place.
    t.set("CARTER", 0);
    t.withKey(OP_GET_BY_KEY, t.nameKey);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.call(OP_POINTER), baker);
    EXPECT_EQ(t.noteText(), "changed");

    t.call(OP_DELETE);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.call(OP_RECORDS), 1);
    t.withRecord(OP_GET_BY_POINTER, baker);
    EXPECT_EQ(t.error(), err::RecordNotFound);
    t.set("Nobody", 9);
    t.withKey(OP_GET_BY_KEY, t.nameKey);
    EXPECT_EQ(t.error(), err::RecordNotFound);
}

TEST_F(DriverRecords, DuplicateTestsLeaveTheCurrentRecordOut) {
    ASSERT_EQ(t.fresh(), 0);
    ASSERT_EQ(t.add("Adams", 1), 0);
    ASSERT_EQ(t.add("Baker", 2), 0);
    // Baker, added last, is still the current record. Number 2 is therefore its own and does not
    // count, while number 1 below belongs to another record.
    t.set("Adams", 2);
    EXPECT_EQ(t.call(OP_DUPLICATE_ANY), 0); // its own number
    t.set("Adams", 1);
    EXPECT_EQ(t.call(OP_DUPLICATE_ANY), 1);
    EXPECT_EQ(t.withKey(OP_DUPLICATE_KEY, t.nameKey), 0); // duplicates allowed
    EXPECT_EQ(t.withKey(OP_DUPLICATE_KEY, t.numberKey), 1);
}

TEST_F(DriverRecords, BytesOfAFreshlyOpenedTable) {
    ASSERT_EQ(t.fresh(), 0);
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(t.add("Name" + std::to_string(i), i), 0);
    EXPECT_EQ(t.call(OP_BYTES), RecordBytes); // a current record
    ASSERT_EQ(t.close(), 0);
    ASSERT_EQ(t.open(), 0);
    // Reopening leaves no current record, so the answer covers the whole table: 10 records of 100
    // bytes make 1000.
    EXPECT_EQ(t.call(OP_BYTES), 10 * RecordBytes);
}

TEST_F(DriverRecords, PutAfterNoMemoNextKeepsTheStoredMemos) {
    ASSERT_EQ(t.fresh(), 0);
    ASSERT_EQ(t.add("Adams", 1, "kept note"), 0);
    const int32_t adams = t.call(OP_POINTER);
    t.call(OP_NO_MEMO_NEXT);
    // The buffer still holds the note from the add. Without blanking it, a memo that was read and
    // one that was skipped would look the same.
    t.setNote("");
    t.withRecord(OP_GET_BY_POINTER, adams);
    ASSERT_EQ(t.error(), 0);
    EXPECT_EQ(t.noteText(), "");
    t.set("Adams", 1, "changed rest");
    t.call(OP_PUT);
    ASSERT_EQ(t.error(), 0);
    t.withRecord(OP_GET_BY_POINTER, adams);
    EXPECT_EQ(t.noteText(), "kept note");
    EXPECT_EQ(fieldText(t.record + 24, 76), "changed rest");
}

TEST_F(DriverRecords, PutByPointerAndEmpty) {
    ASSERT_EQ(t.fresh(), 0);
    ASSERT_EQ(t.add("Adams", 1), 0);
    const int32_t adams = t.call(OP_POINTER);
    ASSERT_EQ(t.add("Baker", 2), 0);
    t.set("Zimmer", 7);
    // Baker is current here, yet the new contents go to the record the pointer names.
    t.withRecord(OP_PUT_POINTER, adams);
    EXPECT_EQ(t.error(), 0);
    t.withRecord(OP_GET_BY_POINTER, adams);
    EXPECT_EQ(t.recordName(), "Zimmer");

    t.call(OP_EMPTY);
    EXPECT_EQ(t.error(), err::ExclusiveRequired); // shared access
    ASSERT_EQ(t.close(), 0);
    ASSERT_EQ(t.open(access::ReadWrite | access::DenyAll), 0);
    t.call(OP_EMPTY);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.call(OP_RECORDS), 0);
    EXPECT_EQ(t.withKey(OP_KEY_RECORDS, t.nameKey), 0);
    EXPECT_EQ(t.add("Adams", 1), 0);
}

TEST_F(DriverRecords, AppendMarksKeysAndBuildAllBringsThemUpToDate) {
    ASSERT_EQ(t.fresh(access::ReadWrite | access::DenyWrite), 0);
    for (int i = 1; i <= 5; ++i) {
        // Names run against the numbers, Name5 for 1 down to Name1 for 5, so the sorted result at
        // the end can't come from record order.
        t.set("Name" + std::to_string(6 - i), i);
        t.call(OP_APPEND);
        ASSERT_EQ(t.error(), 0);
    }
    EXPECT_EQ(t.withKey(OP_KEY_RECORDS, t.nameKey), 0);
    t.call(OP_BUILD_ALL);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.withKey(OP_KEY_RECORDS, t.nameKey), 5);
    t.withKey(OP_SET_KEY, t.nameKey);
    EXPECT_EQ(t.readAll(), (Names{"Name1", "Name2", "Name3", "Name4", "Name5"}));
}

TEST_F(DriverRecords, DynamicIndexOrdersByItsComponents) {
    ASSERT_EQ(t.create(), 0);
    // The dynamic key has no fixed components, but an array needs at least one element, so its
    // count of 0 goes with a dummy entry.
    int16_t none[1] = {};
    KeyDescriptor dynamic{nullptr, 0, "T:DYN", 5, nullptr, 0x4000, 0, none, &t.decl};
    KeyDescriptor* keys[3] = {&t.nameKey, &t.numberKey, &dynamic};
    TestTable d;
    d.decl.keys = keys;
    d.decl.keyCount = 3;
    // The stored definition has two keys: a third one is a different table.
    EXPECT_EQ(d.open(), err::DeclarationMismatch);
    ASSERT_EQ(d.create(), 0);
    ASSERT_EQ(d.open(), 0);
    ASSERT_EQ(d.add("Adams", 3), 0);
    ASSERT_EQ(d.add("Baker", 1), 0);
    ASSERT_EQ(d.add("Carter", 2), 0);
    // The minus sign sorts downwards: numbers 3, 2, 1 give Adams, Carter, Baker.
    d.withText(OP_BUILD_DYNAMIC, "-T:NUMBER", &dynamic);
    ASSERT_EQ(d.error(), 0);
    d.withKey(OP_SET_KEY, dynamic);
    EXPECT_EQ(d.readAll(), (Names{"Adams", "Carter", "Baker"}));
    d.withText(OP_BUILD_DYNAMIC, "NOSUCH", &dynamic);
    EXPECT_EQ(d.error(), err::BadDynamicComponent);
    ASSERT_EQ(d.close(), 0);
}

TEST_F(DriverRecords, RenameCopyAndRemoveTables) {
    TestTable a("SHARED\\!ALPHA");
    ASSERT_EQ(a.fresh(), 0);
    ASSERT_EQ(a.add("Adams", 1), 0);
    ASSERT_EQ(a.close(), 0);
    // The name ends in a blank, and the copy can still be opened as BETA without it.
    a.withText(OP_COPY, "SHARED\\!BETA ");
    EXPECT_EQ(a.error(), 0);
    a.withText(OP_RENAME, "SHARED\\!GAMMA");
    EXPECT_EQ(a.error(), 0);
    TestTable b("SHARED\\!BETA"), g("SHARED\\!GAMMA");
    ASSERT_EQ(b.open(), 0);
    EXPECT_EQ(b.call(OP_RECORDS), 1);
    ASSERT_EQ(b.close(), 0);
    // The declaration still says ALPHA, a name that went away with the rename.
    EXPECT_EQ(a.open(), err::NotFound);
    g.call(OP_REMOVE);
    EXPECT_EQ(g.error(), 0);
    EXPECT_EQ(g.open(), err::NotFound);
    b.call(OP_REMOVE);
    EXPECT_EQ(b.error(), 0);
    // GAMMA and BETA shared this file, which goes when the last table in it is removed.
    EXPECT_FALSE(std::filesystem::exists("SHARED.SBY"));
}

} // namespace
} // namespace qz::sby::test
