/*
 * Exercises record access on a people table: sequences in record and key order, positions,
 * deletion, memos, unique keys, packing, rebuilding and file operations. The record buffer is the
 * channel between test and driver: a test sets fields, calls an operation, checks the error code
 * and reads the buffer back. The base fixture creates the table and leaves it closed, so opening
 * is up to the test, and a change of access mode takes a close and a new open. A second fixture
 * swaps the stored keys for one index that is built on request.
 */
#include "tests/dbase3/Db3TestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qz::test {
namespace {

using namespace people;

class Db3Records : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fresh().create(), 0); }

    Db3Declaration& fresh() {
        d = declaration();
        return *d;
    }
    int add(std::string_view name, std::string_view city, double amount = 0,
            std::string_view notes = "") {
        return people::add(*d, name, city, amount, notes);
    }
    std::string name() const { return d->text(Name, 10); }
    // Names read by OP_NEXT (or OP_PREVIOUS) until the sequence ends.
    std::vector<std::string> readAll(uint16_t op = OP_NEXT) {
        std::vector<std::string> names;
        while (d->call(op), d->error() == 0) names.push_back(name());
        // Both directions end with 33; another code means the loop stopped for a different reason.
        EXPECT_EQ(d->error(), 33);
        return names;
    }
    // Fills records 1 to 5 in name order, which fixes the record numbers the tests use: ANNA is 1
    // and EMIL is 5.
    void openFilled() {
        ASSERT_EQ(d->open(), 0);
        for (auto [n, c] : {std::pair{"ANNA", "ROME"},
                            {"BERT", "OSLO"},
                            {"CARL", "ROME"},
                            {"DORA", "BERN"},
                            {"EMIL", "OSLO"}})
            ASSERT_EQ(add(n, c), 0);
    }

    // Declared before d, so the declaration is destroyed while its folder is still there.
    TempDir dir;
    std::unique_ptr<Db3Declaration> d;
};

using Names = std::vector<std::string>;

TEST_F(Db3Records, RecordOrderSequences) {
    openFilled();
    // After OP_SET_FILE the direction of the first read picks the end: OP_NEXT starts at ANNA,
    // OP_PREVIOUS at EMIL.
    d->call(OP_SET_FILE);
    d->call(OP_NEXT);
    EXPECT_EQ(name(), "ANNA");
    d->call(OP_SET_FILE);
    d->call(OP_PREVIOUS);
    EXPECT_EQ(name(), "EMIL");
    d->call(OP_NEXT);
    EXPECT_EQ(d->error(), 33);
    d->call(OP_SET_FILE);
    EXPECT_EQ(readAll(), (Names{"ANNA", "BERT", "CARL", "DORA", "EMIL"}));
    // The record pointed at is itself the first one read, so going back from 3 starts with CARL.
    d->withPointer(OP_SET_FILE_POINTER, 3);
    EXPECT_EQ(readAll(OP_PREVIOUS), (Names{"CARL", "BERT", "ANNA"}));
}

TEST_F(Db3Records, DeletedRecordsAreSkippedUnlessStatusIsIgnored) {
    openFilled();
    for (int r : {2, 3}) {
        ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, r), 0);
        d->call(OP_DELETE);
        ASSERT_EQ(d->error(), 0);
    }
    EXPECT_EQ(d->withPointer(OP_GET_BY_POINTER, 2), 35);
    d->withPointer(OP_SET_FILE_POINTER, 1);
    d->call(OP_NEXT);
    d->call(OP_NEXT);
    EXPECT_EQ(name(), "DORA");
    d->call(OP_CLOSE);
    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    // This option needs the exclusive open above. The reply is the old value, OFF.
    d->send("IGNORESTATUS=ON");
    EXPECT_EQ(d->reply, "OFF");
    d->withPointer(OP_SET_FILE_POINTER, 1);
    d->call(OP_NEXT);
    d->call(OP_NEXT);
    EXPECT_EQ(name(), "BERT");
    d->send("DELETED");
    EXPECT_EQ(d->reply, "ON");
    // A put of a deleted record recalls it, and it is back in its key.
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 0);
    d->send("DELETED");
    EXPECT_EQ(d->reply, "OFF");
    // CARL is still missing although the status is ignored, because a deleted record has no entry
    // in the key.
    d->withKey(OP_SET_KEY, 0);
    EXPECT_EQ(readAll(), (Names{"ANNA", "BERT", "DORA", "EMIL"}));
}

TEST_F(Db3Records, SkipProbesAndPositions) {
    openFilled();
    d->call(OP_SET_FILE);
    d->call(OP_SKIP, ArgPacker().long32(3));
    EXPECT_EQ(name(), "EMIL"); // record 3 is current, not read into the buffer
    d->call(OP_NEXT);
    EXPECT_EQ(name(), "DORA");
    d->call(OP_SKIP, ArgPacker().long32(10));
    EXPECT_EQ(d->error(), 0);
    d->withPointer(OP_SET_FILE_POINTER, 4);
    d->call(OP_NEXT);
    d->call(OP_NEXT);
    EXPECT_EQ(name(), "EMIL");
    EXPECT_EQ(d->call(OP_EOF), 1);
    EXPECT_EQ(d->error(), 0);
    EXPECT_EQ(d->call(OP_BOF), 0);
    // The two probes did not move the position: from EMIL the previous record is DORA.
    d->call(OP_PREVIOUS);
    EXPECT_EQ(name(), "DORA");
    d->textResult(OP_POSITION);
    EXPECT_EQ(d->reply, "4");
    d->withText(OP_GET_BY_POSITION, "2");
    EXPECT_EQ(name(), "BERT");
    EXPECT_EQ(d->call(OP_BYTES), 5 * Length);
    EXPECT_EQ(d->call(OP_RECORDS), 5);
    d->call(OP_CLOSE);
    // On a closed file the probe still returns 1, so the error, 37, is what tells this from a real
    // end.
    EXPECT_EQ(d->call(OP_EOF), 1);
    EXPECT_EQ(d->error(), 37);
}

TEST_F(Db3Records, PositionOfALargeRecordNumber) {
    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    // Names are numbered like the records, which keeps them unique for key 0 and lets a name prove
    // which record was read.
    for (int i = 1; i <= 1300; ++i) ASSERT_EQ(add("N" + std::to_string(i), "X"), 0);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1234), 0);
    d->textResult(OP_POSITION);
    EXPECT_EQ(d->reply, "1234");
    d->withPointer(OP_GET_BY_POINTER, 1);
    d->withText(OP_GET_BY_POSITION, "1234");
    EXPECT_EQ(name(), "N1234");
}

TEST_F(Db3Records, KeyOrderAndUniqueKeys) {
    openFilled();
    d->withKey(OP_SET_KEY, 1);
    // Equal cities keep record order: BERN has 4, OSLO has 2 and 5, ROME has 1 and 3.
    EXPECT_EQ(readAll(), (Names{"DORA", "BERT", "EMIL", "ANNA", "CARL"}));
    d->withKey(OP_SET_KEY, 1);
    EXPECT_EQ(readAll(OP_PREVIOUS), (Names{"CARL", "ANNA", "EMIL", "BERT", "DORA"}));
    // Counted from 1, while the key index passed to the operations counts from 0.
    EXPECT_EQ(d->call(OP_CURRENT_KEY), 2);
    EXPECT_EQ(add("CARL", "ZURICH"), 40);
    EXPECT_EQ(d->call(OP_RECORDS), 5);
    d->setText(Name, 10, "CARL");
    EXPECT_EQ(d->withKey(OP_GET_BY_KEY, 0), 0);
    EXPECT_EQ(d->text(City, 10), "ROME");
    // The record's own entry does not count as a duplicate, so putting it back with the same name
    // works.
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 0);
    // ANNA belongs to another record, hence 40. The refused put leaves CARL current, which the put
    // of ZED below relies on.
    d->setText(Name, 10, "ANNA");
    d->call(OP_PUT);
    EXPECT_EQ(d->error(), 40);
    d->setText(Name, 10, "CORA");
    EXPECT_EQ(d->call(OP_DUPLICATE_ANY), 0);
    d->setText(Name, 10, "BERT");
    EXPECT_EQ(d->call(OP_DUPLICATE_ANY), 1);
    d->setText(Name, 10, "ZED");
    d->call(OP_PUT); // moves CARL to ZED in both keys
    ASSERT_EQ(d->error(), 0);
    d->withKey(OP_SET_KEY, 0);
    EXPECT_EQ(readAll(), (Names{"ANNA", "BERT", "DORA", "EMIL", "ZED"}));
    d->setText(Name, 10, "CARL");
    EXPECT_EQ(d->withKey(OP_GET_BY_KEY, 0), 35);
    // No name begins with C any more, so the position falls at the next higher one, DORA.
    d->setText(Name, 10, "C");
    d->withKey(OP_SET_KEY_VALUE, 0);
    EXPECT_EQ(readAll(), (Names{"DORA", "EMIL", "ZED"}));
}

TEST_F(Db3Records, DeletingInsideAKeySequenceContinuesAfterIt) {
    openFilled();
    d->withKey(OP_SET_KEY, 0);
    d->call(OP_NEXT);
    d->call(OP_NEXT);
    ASSERT_EQ(name(), "BERT");
    // The delete takes BERT out of the key, yet the sequence holds its place: OP_NEXT goes on to
    // CARL, and OP_PREVIOUS from there to ANNA.
    d->call(OP_DELETE);
    d->call(OP_NEXT);
    EXPECT_EQ(name(), "CARL");
    d->call(OP_PREVIOUS);
    EXPECT_EQ(name(), "ANNA");
}

TEST_F(Db3Records, MemosAreWrittenReadAndKeptByPuts) {
    ASSERT_EQ(d->open(), 0);
    ASSERT_EQ(add("ANNA", "ROME", 1.5, "first memo"), 0);
    ASSERT_EQ(add("BERT", "OSLO", 2.25, ""), 0);
    ASSERT_EQ(add("CARL", "ROME", 3, std::string(150, 'x')), 0);
    // Emptied so that the text checked below must come from the file.
    d->setMemo(0, "");
    d->withPointer(OP_GET_BY_POINTER, 1);
    EXPECT_EQ(d->memoText(0), "first memo");
    EXPECT_DOUBLE_EQ(d->get<double>(Amount), 1.5);
    d->setMemo(0, "changed memo");
    d->call(OP_PUT);
    d->withPointer(OP_GET_BY_POINTER, 2);
    EXPECT_EQ(d->memoText(0), "");
    d->call(OP_NO_MEMO_NEXT);
    d->withPointer(OP_GET_BY_POINTER, 3);
    d->setText(City, 10, "PARIS");
    d->call(OP_PUT); // memos not read: the stored memo stays
    d->call(OP_SET_FILE);
    d->call(OP_NEXT); // the suppression lasts until a sequential read
    EXPECT_EQ(d->memoText(0), "");
    d->withPointer(OP_GET_BY_POINTER, 1);
    EXPECT_EQ(d->memoText(0), "changed memo");
    d->call(OP_CLOSE);
    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    d->withPointer(OP_GET_BY_POINTER, 3);
    EXPECT_EQ(d->memoText(0), std::string(150, 'x'));
    EXPECT_EQ(d->text(City, 10), "PARIS");
}

TEST_F(Db3Records, PackRemovesDeletedRecordsAndRebuildsKeys) {
    openFilled();
    d->withPointer(OP_GET_BY_POINTER, 2);
    d->call(OP_DELETE);
    d->call(OP_CLOSE);
    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    d->call(OP_PACK);
    ASSERT_EQ(d->error(), 0);
    EXPECT_EQ(d->call(OP_RECORDS), 4);
    d->withKey(OP_SET_KEY, 0);
    EXPECT_EQ(readAll(), (Names{"ANNA", "CARL", "DORA", "EMIL"}));
    d->call(OP_EMPTY);
    ASSERT_EQ(d->error(), 0);
    EXPECT_EQ(d->call(OP_RECORDS), 0);
    d->withKey(OP_SET_KEY, 0);
    EXPECT_EQ(readAll(), Names{});
}

TEST_F(Db3Records, ChangedTablesStayConsistentForTheDataTool) {
    openFilled();
    ASSERT_EQ(add("FRED", "LIMA", 2, "a memo"), 0);
    d->withPointer(OP_GET_BY_POINTER, 2);
    d->setText(Name, 10, "ZOE");
    d->setText(City, 10, "AACHEN");
    d->call(OP_PUT);
    d->withPointer(OP_GET_BY_POINTER, 4);
    d->call(OP_DELETE);
    d->call(OP_CLOSE);
    // The tool works on the files from outside, so the table is closed before each run. It runs
    // once with record 4 marked deleted and once after the pack.
    const std::string check = std::string(QZDATA_PATH) + " check T >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
    ASSERT_EQ(d->open(access::ReadWrite | access::DenyAll), 0);
    d->call(OP_PACK);
    d->call(OP_CLOSE);
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(Db3Records, MissingIndexFailsOpenWith46UntilRebuilt) {
    std::remove("BYCITY.NDX");
    EXPECT_EQ(d->open(), 46);
    EXPECT_EQ(d->decl.driverFile, nullptr);
    d->call(OP_BUILD_ALL);
    EXPECT_EQ(d->error(), 0);
    EXPECT_EQ(d->open(), 0);
}

// A name freed by a delete is taken again; a rebuilt unique index gives it to the live record,
// not to the deleted one.
TEST_F(Db3Records, RebuiltIndexesLeaveDeletedRecordsOut) {
    ASSERT_EQ(d->open(), 0);
    ASSERT_EQ(add("ANNA", "ROME"), 0);
    ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
    d->call(OP_DELETE);
    ASSERT_EQ(add("ANNA", "OSLO"), 0);
    d->call(OP_CLOSE);
    d->call(OP_BUILD_ALL);
    ASSERT_EQ(d->error(), 0);
    ASSERT_EQ(d->open(), 0);
    d->setText(Name, 10, "ANNA");
    ASSERT_EQ(d->withKey(OP_GET_BY_KEY, 0), 0);
    EXPECT_EQ(d->text(City, 10), "OSLO");
    EXPECT_EQ(d->call(OP_RECORDS), 2);
}

// A table whose only key is a dynamic index, with names that repeat and amounts below zero.
class Db3DynamicIndex : public Db3Records {
protected:
    // Temporary files go to the test's own folder.
    void SetUp() override {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* tmp = std::getenv("TMPDIR")) savedTmp = tmp;
        setenv("TMPDIR", dir.path().c_str(), 1);
        // The base SetUp is not called. This table's one key allows duplicates, so names may
        // repeat, and ANN beside ANNA tests how a name that is the start of another is ordered.
        d = declaration({{"", "T:DYN", keyattr::Duplicates | keyattr::OnRequest, {}}});
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        for (const auto& [n, c, amount] : {std::tuple{"ANNA", "ROME", 5.0},
                                           {"BERT", "OSLO", -2.5},
                                           {"ANNA", "BERN", 12.0},
                                           {"CARL", "ROME", 0.0},
                                           {"BERT", "ZUG", 7.0},
                                           {"CARL", "BERN", -10.0},
                                           {"ANN", "OSLO", 1.0}})
            ASSERT_EQ(add(n, c, amount), 0);
    }
    void TearDown() override {
        // The declaration is torn down while TMPDIR still names this folder; after that the
        // variable gets its former state back.
        d.reset();
        if (savedTmp)
            setenv("TMPDIR", savedTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    size_t temporaryIndexes() const {
        // The index files begin with DYN, after the key's label T:DYN.
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.path().filename().string().starts_with("DYN");
        return n;
    }
    int build(std::string_view text) {
        d->withText(OP_BUILD_DYNAMIC, text, ArgPacker().key(&d->keys[0]));
        return d->error();
    }
    db3::Db3Key& key() { return *static_cast<db3::Db3Key*>(d->keys[0].driverKey); }
    std::string row() const { return name() + " " + d->text(City, 10); }
    // Rows read by op until the sequence ends; a sequence that runs past twice the table's
    // size is cut there, so that a wrong key value fails rather than loops.
    Names rows(uint16_t op) {
        Names read;
        while (read.size() < 14 && (d->call(op), d->error() == 0)) read.push_back(row());
        // A read cut at 14 rows leaves the error at 0, so it fails here.
        EXPECT_EQ(d->error(), 33);
        return read;
    }
    Names inKeyOrder(uint16_t op = OP_NEXT) {
        d->withKey(OP_SET_KEY, 0);
        return rows(op);
    }
    void fill(std::string_view n, std::string_view c, double amount) {
        d->setText(Name, 10, n);
        d->setText(City, 10, c);
        d->set(Amount, amount);
    }
    // Empty when TMPDIR was not set, in which case TearDown unsets it again.
    std::optional<std::string> savedTmp;
};

TEST_F(Db3DynamicIndex, ComponentsOrderAscendingOrDescending) {
    // A minus turns one component around and leaves the others: "-NAME, CITY" runs CARL, BERT,
    // ANNA, ANN, with the cities of each name still ascending. "-AMOUNT" runs 12, 7, 5, 1, 0,
    // -2.5, -10, so the key values have to order negative amounts too.
    const struct {
        std::string_view text;
        Names order;
    } cases[] = {
        {"CITY, NAME",
         {"ANNA BERN", "CARL BERN", "ANN OSLO", "BERT OSLO", "ANNA ROME", "CARL ROME", "BERT ZUG"}},
        {"-NAME, CITY",
         {"CARL BERN", "CARL ROME", "BERT OSLO", "BERT ZUG", "ANNA BERN", "ANNA ROME", "ANN OSLO"}},
        {"+NAME,-CITY",
         {"ANN OSLO", "ANNA ROME", "ANNA BERN", "BERT ZUG", "BERT OSLO", "CARL ROME", "CARL BERN"}},
        {"-AMOUNT",
         {"ANNA BERN", "BERT ZUG", "ANNA ROME", "ANN OSLO", "CARL ROME", "BERT OSLO", "CARL BERN"}},
        {"name, -amount",
         {"ANN OSLO", "ANNA BERN", "ANNA ROME", "BERT ZUG", "BERT OSLO", "CARL ROME", "CARL BERN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(build(c.text), 0);
        EXPECT_EQ(inKeyOrder(), c.order);
        EXPECT_EQ(inKeyOrder(OP_PREVIOUS), Names(c.order.rbegin(), c.order.rend()));
    }
    // The index file holds the generated expression; its keys are the driver's own.
    EXPECT_EQ(key().expression, "NAME+STR(AMOUNT,9,2)");
}

TEST_F(Db3DynamicIndex, KeyValuesFindTheirPlaceInADescendingIndex) {
    // The buffer's values need not be in the index. PARIS falls between BERT OSLO and BERT ZUG, so
    // OP_NEXT gives ZUG and OP_PREVIOUS gives OSLO. By descending amount, 6 falls between 7 and 5,
    // and the next row is the 5, ANNA ROME.
    const struct {
        std::string_view text;
        std::string_view name, city;
        double amount;
        uint16_t op;
        std::string_view found;
    } cases[] = {
        {"-NAME, CITY", "BERT", "ZUG", 0, OP_NEXT, "BERT ZUG"},
        {"-NAME, CITY", "BERT", "PARIS", 0, OP_NEXT, "BERT ZUG"},
        {"-NAME, CITY", "BERT", "PARIS", 0, OP_PREVIOUS, "BERT OSLO"},
        {"-NAME, CITY", "ANNA", "ZUG", 0, OP_NEXT, "ANN OSLO"},
        {"-AMOUNT", "", "", 6, OP_NEXT, "ANNA ROME"},
        {"-AMOUNT", "", "", -2.5, OP_NEXT, "BERT OSLO"},
        {"-AMOUNT", "", "", -3, OP_PREVIOUS, "BERT OSLO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::string(c.name) + " " + std::string(c.city));
        ASSERT_EQ(build(c.text), 0);
        fill(c.name, c.city, c.amount);
        ASSERT_EQ(d->withKey(OP_SET_KEY_VALUE, 0), 0);
        d->call(c.op);
        ASSERT_EQ(d->error(), 0);
        EXPECT_EQ(row(), c.found);
    }
    ASSERT_EQ(build("-NAME, CITY"), 0);
    // Reading by key wants an exact match, unlike positioning: CARL ROME is record 4, but CARL
    // OSLO gives 35.
    fill("CARL", "ROME", 0);
    EXPECT_EQ(d->withKey(OP_GET_BY_KEY, 0), 0);
    EXPECT_EQ(d->textResult(OP_POSITION), 0);
    EXPECT_EQ(d->reply, "4");
    fill("CARL", "OSLO", 0);
    EXPECT_EQ(d->withKey(OP_GET_BY_KEY, 0), 35);
}

// A dynamic index is not kept up to date by changes. Kept anyway, a put moves its entry:
// the old one is found and removed by the same key values that the build wrote.
TEST_F(Db3DynamicIndex, AKeptIndexMovesAChangedRecord) {
    ASSERT_EQ(build("-NAME, CITY"), 0);
    // With the on-request bit cleared, the driver treats the index as one to maintain on a put.
    // The cast is there because ~ widens its operand to int.
    key().attributes &= static_cast<uint8_t>(~frame::KEY_ON_REQUEST);
    fill("CARL", "ROME", 0);
    ASSERT_EQ(d->withKey(OP_GET_BY_KEY, 0), 0);
    d->setText(Name, 10, "AARON");
    d->call(OP_PUT);
    ASSERT_EQ(d->error(), 0);
    // AARON sorts below ANN and so comes last in descending order; no CARL ROME entry remains.
    EXPECT_EQ(inKeyOrder(), (Names{"CARL BERN", "BERT OSLO", "BERT ZUG", "ANNA BERN", "ANNA ROME",
                                   "ANN OSLO", "AARON ROME"}));
}

TEST_F(Db3DynamicIndex, UnknownNamesFailAndTheTemporaryFileGoes) {
    ASSERT_EQ(build("-NAME, CITY"), 0);
    EXPECT_EQ(key().indexName, dir.file("DYN000.$$$"));
    EXPECT_EQ(temporaryIndexes(), 1u);
    // A second build replaces the first file instead of adding one.
    ASSERT_EQ(build("C[CITY]"), 0);
    EXPECT_EQ(temporaryIndexes(), 1u);
    // An unknown name, with or without a sign, a gap between commas and NOTES all end with 76.
    for (std::string_view text : {"NAME, TOWN", "-TOWN", "-NAME,,CITY", "-NOTES"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(build(text), 76);
    }
    // The failed builds also removed the index that was there before them.
    EXPECT_EQ(temporaryIndexes(), 0u);
    ASSERT_EQ(build("-NAME, CITY"), 0);
    EXPECT_EQ(temporaryIndexes(), 1u);
    d->call(OP_CLOSE);
    EXPECT_EQ(temporaryIndexes(), 0u);
}

TEST_F(Db3Records, FileOperations) {
    openFilled();
    d->textResult(OP_NAME);
    EXPECT_EQ(d->reply, "T.DBF");
    d->call(OP_CLOSE);
    // The copy is made from the closed table and takes the memo file along as U.DBT.
    d->withText(OP_COPY, "U");
    EXPECT_EQ(d->error(), 0);
    EXPECT_TRUE(fileIo().exists("U.DBF"));
    EXPECT_TRUE(fileIo().exists("U.DBT"));
    d->call(OP_REMOVE);
    EXPECT_FALSE(fileIo().exists("T.DBF"));
    EXPECT_FALSE(fileIo().exists("BYNAME.NDX"));
    // OP_REMOVE has taken the old table, so one without keys is created under the same name. Once
    // the attributes are cleared, create is refused with 54.
    d = declaration({});
    d->call(OP_CREATE);
    d->decl.attributes = 0;
    EXPECT_EQ(d->create(), 54);
}

TEST_F(Db3Records, LockAndUnlock) {
    openFilled();
    d->call(OP_LOCK);
    EXPECT_EQ(d->error(), 0);
    // Locks do not nest: a second lock is refused with -1, and one unlock is enough to release.
    EXPECT_EQ(d->call(OP_LOCK), -1);
    d->call(OP_UNLOCK);
    EXPECT_EQ(d->error(), 0);
    EXPECT_EQ(d->call(OP_UNLOCK), -1);
    d->call(OP_BUILD_ALL);
    EXPECT_EQ(d->error(), 0);
}

} // namespace
} // namespace qz::test
