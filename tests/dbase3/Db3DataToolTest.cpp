// The data tool's check and rebuild of a table the driver wrote, after damage done behind the
// driver's back.
#include "drivers/dbase3/NdxIndex.h"
#include "platform/core/FaultFileIo.h"
#include "tests/dbase3/Db3TestSupport.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qz::test {
namespace {

using namespace people;

// The tests that damage the table add this many people; the header counts and the expected lines
// below depend on it.
constexpr uint32_t kRecords = 5;

struct Damage {
    const char* what;
    void (*apply)();
    std::vector<std::string> reported; // lines the check must print, in order
    bool rebuildRepairs;
};

// Joins two bytes with the low one first, as dBase headers store them: 0x21 followed by 0x01 gives
// 0x0121, or 289.
uint16_t headerWord(const std::vector<uint8_t>& dbf, size_t at) {
    return static_cast<uint16_t>(dbf[at] | dbf[at + 1] << 8);
}

// The first letter of record 3's name (after its deletion byte): CARL becomes BARL.
void flipARecordByte() {
    std::vector<uint8_t> dbf = fileBytes("T.DBF");
    // The word at 8 is the header's length and the word at 10 a record's length. Header plus two
    // records is the start of record 3, and one more byte passes its deletion mark.
    dbf[headerWord(dbf, 8) + 2u * headerWord(dbf, 10) + 1u] ^= 0x01;
    writeBytes("T.DBF", dbf);
}

void removeAnIndexEntry() {
    EngineSession session;
    int table = -1, index = -1;
    ASSERT_FALSE(xb::failed(xb::dbfOpen("T.DBF", 0, table)));
    ASSERT_FALSE(xb::failed(xb::ndxOpen("BYCITY.NDX", 0, index)));
    // Record 2 is read first because the key is then made from the table's current record; the
    // removal needs both that key and the record number.
    EXPECT_EQ(xb::dbfRead(table, 2), 0);
    xb::KeyValue key;
    ASSERT_FALSE(xb::failed(xb::ndxKeyOf(index, table, key)));
    ASSERT_EQ(xb::ndxRemoveKey(index, key, 2), 0);
    EXPECT_EQ(xb::ndxClose(index), 0);
    EXPECT_EQ(xb::dbfClose(table), 0);
}

void countOneRecordLess() {
    std::vector<uint8_t> dbf = fileBytes("T.DBF");
    // The record count starts at byte 4 with its low byte first, so for a count this small
    // changing one byte turns 5 into 4. The records themselves stay in the file.
    dbf[4] = kRecords - 1;
    writeBytes("T.DBF", dbf);
}

// Record 3 marked deleted with its index entries left, as a delete cut off after the mark.
void deleteBehindTheDriver() {
    EngineSession session;
    int table = -1;
    ASSERT_FALSE(xb::failed(xb::dbfOpen("T.DBF", 0, table)));
    // Only the table is open in this session, so the deletion mark is written while both indexes
    // keep their entry for record 3.
    ASSERT_EQ(xb::dbfDelete(table, 3), 0);
    ASSERT_EQ(xb::dbfClose(table), 0);
}

// The header's page count one page beyond the file.
void countAnIndexPageMore() {
    std::vector<uint8_t> ndx = fileBytes("BYNAME.NDX");
    ++ndx[4];
    writeBytes("BYNAME.NDX", ndx);
}

// One key less per page than the header's items allow.
void countAKeyPerPageLess() {
    std::vector<uint8_t> ndx = fileBytes("BYNAME.NDX");
    --ndx[14];
    writeBytes("BYNAME.NDX", ndx);
}

const Damage kDamages[] = {
    {"a flipped byte in a record",
     &flipARecordByte,
     {"./BYCITY.NDX: no entry for record 3",
      "./BYCITY.NDX: entry for record 3 does not match its record",
      "./BYNAME.NDX: no entry for record 3",
      "./BYNAME.NDX: entry for record 3 does not match its record"},
     true},
    {"an index entry removed",
     &removeAnIndexEntry,
     {"./BYCITY.NDX: no entry for record 2", "./BYCITY.NDX: 4 entries for 5 live records"},
     true},
    {"a wrong record count in the header",
     &countOneRecordLess,
     {"T.DBF: the header counts 4 records, the file holds 5",
      "./BYCITY.NDX: entry for record 5, which the table does not have",
      "./BYCITY.NDX: 5 entries for 4 live records",
      "./BYNAME.NDX: entry for record 5, which the table does not have",
      "./BYNAME.NDX: 5 entries for 4 live records"},
     true},
    {"an index page count beyond the file",
     &countAnIndexPageMore,
     {"./BYNAME.NDX: file size disagrees with the page count of its header"},
     true},
    {"keys per page that do not fit the items",
     &countAKeyPerPageLess,
     {"./BYNAME.NDX: the header's 27 keys per page do not fit items of 18 bytes"},
     false}, // the build keeps the header's page shape
    {"a deleted record with its entries",
     &deleteBehindTheDriver,
     {"./BYCITY.NDX: entry for record 3, which is deleted",
      "./BYCITY.NDX: 5 entries for 4 live records",
      "./BYNAME.NDX: entry for record 3, which is deleted",
      "./BYNAME.NDX: 5 entries for 4 live records"},
     true},
};

const std::string kTool = QZDATA_PATH;

// The check has to pass before the damage is done, or the lines reported afterwards could have
// another cause. Exit code 1 means that the check found something, 0 that it found nothing.
TEST(Db3DataTool, CheckReportsEachDamageAndRebuildRepairsTheIndexes) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.what);
        TempDir dir;
        {
            // The declaration lives in this inner block only, so it is gone before the tool and
            // the damage functions open the same files.
            auto d = declaration();
            ASSERT_EQ(d->create(), 0);
            ASSERT_EQ(d->open(), 0);
            for (const char* name : {"ANNA", "BERT", "CARL", "DORA", "EMIL"})
                ASSERT_EQ(add(*d, name, "ROME", 1, "notes"), 0);
        }
        std::string output;
        ASSERT_EQ(runCommand(kTool + " check T", output), 0) << output;
        damage.apply();
        EXPECT_EQ(runCommand(kTool + " check T", output), 1);
        EXPECT_EQ(textLines(output), damage.reported) << output;
        EXPECT_EQ(runCommand(kTool + " rebuild T", output), 0) << output;
        EXPECT_EQ(runCommand(kTool + " check T", output), damage.rebuildRepairs ? 0 : 1) << output;
    }
}

// A field whose text its type never stores (a read would take some other value or none), and a
// descriptor the format does not allow, are named by check; the table as the engine wrote it
// is consistent.
TEST(Db3DataTool, CheckNamesFieldsThatHoldWhatTheirTypeNeverStores) {
    TempDir dir;
    const xb::DbfFieldDef defs[] = {
        {"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 8, 2}, {"DUE", 'D', 8, 0}, {"PAID", 'L', 1, 0}};
    {
        EngineSession session;
        ASSERT_EQ(xb::dbfCreate("F.DBF", defs, 1), 0);
        int table = -1;
        ASSERT_EQ(xb::dbfOpen("F.DBF", 0, table), 0);
        const double amount = -12.5;
        const uint8_t paid = 1;
        ASSERT_EQ(xb::dbfFieldPutText(table, 0, "ANNA"), 0);
        ASSERT_EQ(xb::dbfFieldPut(table, 1, &amount), 0);
        ASSERT_EQ(xb::dbfFieldPut(table, 2, "20000229"), 0);
        ASSERT_EQ(xb::dbfFieldPut(table, 3, &paid), 0);
        uint32_t r = 0;
        ASSERT_EQ(xb::dbfWrite(table, xb::WriteAppend, r), 0);
        ASSERT_EQ(xb::dbfClose(table), 0);
    }
    const std::vector<uint8_t> sound = fileBytes("F.DBF");
    const size_t record = headerWord(sound, 8) + 1; // after the deletion byte
    const struct {
        size_t at; // in the record, after its deletion byte
        std::string text;
        std::string reported;
    } cases[] = {
        {0, "ANNA!?", ""}, // a character field holds any text
        {6, "  12,50 ", "F.DBF: record 1: field AMOUNT holds \"  12,50 \", not a number"},
        {6, "1.2.3   ", "F.DBF: record 1: field AMOUNT holds \"1.2.3   \", not a number"},
        {6, "      - ", "F.DBF: record 1: field AMOUNT holds \"      - \", not a number"},
        {14, "20001301", "F.DBF: record 1: field DUE holds \"20001301\", not a date"},
        {14, "2000 229", "F.DBF: record 1: field DUE holds \"2000 229\", not a date"},
        {22, "X", "F.DBF: record 1: field PAID holds \"X\", not a logical value"},
    };
    // Descriptors: field i's lies at 32 * i, its name first, its decimals at 17.
    const struct {
        size_t at;
        std::string text;
        std::string reported;
    } descriptors[] = {
        {32 + 2, "m", "F.DBF: field 1 (NAME): its name is not 1 to 10 letters, digits or _"},
        {32 + 3, "!", "F.DBF: field 1 (NAM!): its name is not 1 to 10 letters, digits or _"},
        {32 + 7, "X", "F.DBF: field 1 (NAME): its name is not 1 to 10 letters, digits or _"},
        {64 + 17, "\x07", "F.DBF: field 2 (AMOUNT): 7 decimals in a field of 8"},
        {160, "\xFF", "F.DBF: the field descriptors do not end with 0x0D"},
    };
    std::string output;
    ASSERT_EQ(runCommand(kTool + " check F", output), 0) << output;
    for (const auto& [at, text, reported] : descriptors) {
        std::vector<uint8_t> damaged = sound;
        std::copy(text.begin(), text.end(), damaged.begin() + ptrdiff_t(at));
        writeBytes("F.DBF", damaged);
        EXPECT_EQ(runCommand(kTool + " check F", output), 1) << reported;
        EXPECT_EQ(textLines(output), std::vector<std::string>{reported});
    }
    for (const auto& [at, text, reported] : cases) {
        std::vector<uint8_t> damaged = sound;
        std::copy(text.begin(), text.end(), damaged.begin() + ptrdiff_t(record + at));
        writeBytes("F.DBF", damaged);
        EXPECT_EQ(runCommand(kTool + " check F", output), reported.empty() ? 0 : 1) << text;
        EXPECT_EQ(textLines(output), reported.empty()
                                         ? std::vector<std::string>{"F.DBF: consistent, 1 records"}
                                         : std::vector<std::string>{reported})
            << text;
    }
}

// Raw field texts: a memo field shows its block, 0 for none.
TEST(Db3DataTool, ADumpListsTheLiveRecords) {
    TempDir dir;
    {
        auto d = declaration();
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        ASSERT_EQ(add(*d, "ANNA", "ROME", 1.5), 0);
        ASSERT_EQ(add(*d, "BERT", "OSLO, NO", 2), 0);
        ASSERT_EQ(add(*d, "CARL", "ROME\rBARI", 3), 0);
        ASSERT_EQ(d->withPointer(OP_GET_BY_POINTER, 1), 0);
        d->call(OP_DELETE);
    }
    std::string output;
    ASSERT_EQ(runCommand(kTool + " dump T --csv", output), 0);
    EXPECT_EQ(textLines(output),
              (std::vector<std::string>{"NAME,CITY,AMOUNT,NOTES", "BERT,\"OSLO, NO\",2.00,",
                                        "CARL,\"ROME\rBARI\",3.00,"}));
}

// A memo whose text holds a NUL byte (a zeroed block of the memo file) is shown whole: the
// row keeps the bytes after it and its closing quote instead of ending at the NUL.
TEST(Db3DataTool, ADumpShowsARowWholeThoughItsMemoHoldsANul) {
    TempDir dir;
    {
        auto d = declaration();
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        ASSERT_EQ(add(*d, "ANNA", "ROME", 1.5, "first, then"), 0);
    }
    std::vector<uint8_t> dbt = fileBytes("T.DBT");
    const auto at = std::search(dbt.begin(), dbt.end(), std::begin("first"), std::end("first") - 1);
    ASSERT_NE(at, dbt.end());
    at[2] = 0;
    writeBytes("T.DBT", dbt);
    std::string output;
    runCommand(kTool + " dump T --csv", output);
    EXPECT_NE(output.find(std::string("ANNA,ROME,1.50,\"fi\0st, then\"\n", 29)), std::string::npos)
        << output;
}

// An add cut off before each of its writes, as by a crash: the check names what the cut left
// (a record the header does not count among them), the rebuild repairs it, and other readers
// then agree on every record.
TEST(Db3DataTool, AnAddCutOffAtEachWriteIsNamedAndRepaired) {
    TempDir dir;
    const std::vector<std::string> files{"T.DBF", "T.DBT", "BYNAME.NDX", "BYCITY.NDX"};
    {
        auto d = declaration();
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        for (const char* name : {"ANNA", "BERT", "CARL", "DORA", "EMIL"})
            ASSERT_EQ(add(*d, name, "ROME", 1, "notes of " + std::string(name)), 0);
    }
    // Untouched copies with the five records; each cut starts from them, so damage from one round
    // can't reach the next.
    for (const std::string& f : files) std::filesystem::copy_file(f, f + ".0");
    const auto restore = [&] {
        for (const std::string& f : files)
            std::filesystem::copy_file(f + ".0", f,
                                       std::filesystem::copy_options::overwrite_existing);
    };
    // The add, in a child; with cut set it dies before that write.
    const auto addInChild = [](uint64_t cut) {
        // The child has its own copy of the process, so the file layer replaced below and the
        // sudden end do not touch the test itself.
        const pid_t pid = fork();
        if (pid == 0) {
            FaultFileIo fault;
            setFileIo(&fault);
            auto d = declaration();
            if (d->open() != 0) _exit(2);
            // Reset after the open, so that write number 1 is the first write of the add.
            fault.reset();
            fault.onWrite([cut](uint64_t n) {
                // _exit ends the child at once, without destructors or exit handlers, so nothing
                // gets the chance to finish or close the files.
                if (n == cut) _exit(1);
            });
            // The exit code tells the parent what happened: 0 the add was completed, 1 it was cut,
            // 2 the open failed, 3 the add failed. A child ended by a signal gives -1.
            _exit(add(*d, "FRED", "LIMA", 2, "a sixth memo") == 0 ? 0 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string output;
    int uncounted = 0;
    // The number of writes need not be known. If the add makes n writes, cut n + 1 is never
    // reached, the child returns 0 and the loop ends.
    for (uint64_t cut = 1;; ++cut) {
        restore();
        const int added = addInChild(cut);
        ASSERT_TRUE(added == 0 || added == 1) << added;
        if (added == 0) break;
        const std::string where = "cut before write " + std::to_string(cut);
        // A cut may leave files that the check accepts; the rebuild is then skipped and only the
        // other readers are asked.
        if (runCommand(kTool + " check T", output) != 0) {
            // Adds one for each cut that left a sixth record in the file while the header still
            // counted five.
            uncounted += output.find("T.DBF: the header counts 5 records, the file holds 6") !=
                         std::string::npos;
            EXPECT_EQ(runCommand(kTool + " rebuild T", output), 0) << where << output;
            EXPECT_EQ(runCommand(kTool + " check T", output), 0) << where << output;
        }
        const PeerRows peers = peerRows("T.DBF");
        EXPECT_EQ(peers.error, "") << where;
        EXPECT_EQ(peers.dbf, peers.dbfread) << where;
        // The sixth person may be there or not, but the five added before the cut must survive it.
        EXPECT_GE(peers.dbf.size(), 5u) << where;
    }
    EXPECT_GT(uncounted, 0) << "some cut fell between the record and its count";
}

} // namespace
} // namespace qz::test
