/*
 * Runs declarations through the dBase III driver and reads the resulting files back through the xb
 * layer, so the mapping is judged by what is on disk. Tables are created in a temporary folder;
 * where a second declaration opens the same table, the creating one is scoped to end first. The
 * later tests turn to driver strings and operation codes, where the reply text, the return value
 * and the error code each carry part of the answer.
 */
#include "app/data/Files.h"
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/NdxIndex.h"
#include "drivers/frame/CommonOptions.h"
#include "tests/dbase3/Db3TestSupport.h"
#include "tests/dbase3/XbTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::test {
namespace {

struct Column {
    std::string name;
    char type;
    uint16_t length;
    uint8_t decimals;
};

// A table that cannot be opened yields an empty list, so the caller's comparison fails. ASSERT
// macros need a function returning void, hence the early return and the EXPECT on close.
std::vector<Column> columnsOf(const std::string& path) {
    EngineSession session;
    int handle = -1;
    std::vector<Column> columns;
    if (xb::failed(xb::dbfOpen(path, xb::openflag::ReadOnly, handle))) return columns;
    for (const xb::DbfField& f : xb::dbfTable(handle)->fields)
        columns.push_back({f.name, f.type, f.length, f.decimals});
    EXPECT_EQ(xb::dbfClose(handle), 0);
    return columns;
}

bool operator==(const Column& a, const Column& b) {
    return a.name == b.name && a.type == b.type && a.length == b.length && a.decimals == b.decimals;
}

// Without a suffix or picture, 18 gives C of its own length, 9 gives N 9,2, 4 gives D and 1 gives
// L. A suffix overrides that: COUNT takes four bytes, 59 to 62, yet becomes N 5,0. On strings a
// picture can do so too: n6.2 makes PRICE N 6,2 and d2 makes WHEN a D, while PHONE stays C 14.
TEST(Db3Mapping, StoredFieldsBecomeDbfFieldsByTypeSuffixAndPicture) {
    TempDir dir;
    Db3Declaration d("MAP", 80,
                     {{0, "MAP:CUSTID", 18, 10},
                      {10, "MAP:AMOUNT", 9},
                      {18, "MAP:TOTAL=N(12,2)", 9},
                      {26, "MAP:DUE", 4},
                      {30, "MAP:FLAG", 1},
                      {31, "MAP:PRICE", 18, 6, "n6.2"},
                      {37, "MAP:WHEN", 18, 8, "d2"},
                      {45, "MAP:PHONE", 18, 14, "p(###) ###-####p"},
                      {59, "MAP:COUNT=N(5)", 6},
                      {63, "MAP:OK=L", 1}});
    ASSERT_EQ(d.create(), 0);
    const std::vector<Column> expected = {
        {"CUSTID", 'C', 10, 0}, {"AMOUNT", 'N', 9, 2}, {"TOTAL", 'N', 12, 2}, {"DUE", 'D', 8, 0},
        {"FLAG", 'L', 1, 0},    {"PRICE", 'N', 6, 2},  {"WHEN", 'D', 8, 0},   {"PHONE", 'C', 14, 0},
        {"COUNT", 'N', 5, 0},   {"OK", 'L', 1, 0}};
    EXPECT_EQ(columnsOf("MAP.DBF"), expected);
}

TEST(Db3Mapping, GroupsAndOverlaysTakeNoField) {
    TempDir dir;
    // A group at 10 with two members, a field over the first one, then a stored field.
    // A group at 10 with two members, a field over the first one, then a stored field.
    Db3Declaration d("GRP", 40, {});
    std::vector<uint8_t> bytes = {22,  24, 0,  0,  'A', 0,   18, 10, 0, 0, 24,  10, 0,  'G',
                                  0,   22, 24, 0,  0,   'B', 0,  18, 4, 0, 0,   24, 4,  0,
                                  'C', 0,  18, 4,  0,   0,   0,  24, 0, 0, 'O', 0,  18, 2,
                                  0,   0,  24, 18, 0,   'D', 0,  18, 5, 0, 0,   0};
    // The declaration is given a bare pointer, so bytes has to stay alive until create has read
    // it.
    d.decl.typeDescriptor = bytes.data();
    ASSERT_EQ(d.create(), 0);
    // Neither the group G nor the overlay O appears, since their bytes are already stored through
    // B and C.
    const std::vector<Column> expected = {
        {"A", 'C', 10, 0}, {"B", 'C', 4, 0}, {"C", 'C', 4, 0}, {"D", 'C', 5, 0}};
    EXPECT_EQ(columnsOf("GRP.DBF"), expected);
}

struct Refusal {
    const char* name;
    uint8_t type;
    uint16_t length;
    const char* picture;
    int error;
};

const Refusal kRefusals[] = {
    {"R:AMOUNT=N(12,11)", 9, 0, "", 75}, {"R:AMOUNT=N(123)", 9, 0, "", 75},
    {"R:AMOUNT=X", 9, 0, "", 75},        {"R:AMOUNT=N", 9, 0, "", 75},
    {"R:AMOUNT=N(1a)", 9, 0, "", 75},    {"R:P", 18, 5, "n6.2", 75},
    {"R:P", 18, 6, "n123", 75},          {"R:AMOUNT=N(12.0)", 9, 0, "", 0},
};

TEST(Db3Mapping, InvalidSuffixesAndPicturesFailWith75) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        Db3Declaration d("R", 20, {{0, r.name, r.type, r.length, r.picture}});
        EXPECT_EQ(d.create(), r.error);
    }
}

TEST(Db3Mapping, TheMergeDeclarationCreatesItsDbf) {
    TempDir dir;
    // This is the application's own global declaration, not a copy, so a change made to it here
    // would outlive the test.
    FileDeclaration& mrg = app::MergeFile;
    // Clearing first makes the code read below belong to this create.
    rt::clearError();
    DBASE3(OP_CREATE, &mrg, nullptr);
    ASSERT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(mrg.driverFile, nullptr);
    const std::vector<Column> columns = columnsOf("MRG.DBF");
    // A wrong count has to stop the test, as the checks below index up to 23.
    ASSERT_EQ(columns.size(), 24u);
    EXPECT_EQ(columns[0], (Column{"CUSTID", 'C', 10, 0}));
    EXPECT_EQ(columns[9], (Column{"HPHONE", 'C', 15, 0}));
    EXPECT_EQ(columns[11], (Column{"CONTACTAGN", 'D', 8, 0}));
    EXPECT_EQ(columns[20], (Column{"AMNTDUE", 'N', 9, 2}));
    EXPECT_EQ(columns[23], (Column{"RCMNDCMNT", 'C', 60, 0}));
}

struct GeneratedCase {
    // Field numbers counted from 1, with a minus for descending: {2, -1} is CITY ascending, then
    // NAME descending.
    std::vector<int16_t> components;
    uint16_t attributes;
    const char* expression;
};

// Index keys order ascending, byte by byte: neither a descending component nor a
// case-insensitive key changes the expression written for it.
const GeneratedCase kGenerated[] = {
    {{1}, keyattr::CaseInsensitive, "NAME"},
    {{-1}, 0, "NAME"},
    {{2, -1}, keyattr::Duplicates | keyattr::CaseInsensitive, "CITY+NAME"},
    {{3}, keyattr::Duplicates, "AMOUNT"},
};

TEST(Db3Mapping, KeyExpressionsNameTheComponentFields) {
    for (const GeneratedCase& c : kGenerated) {
        SCOPED_TRACE(c.expression);
        TempDir dir;
        {
            Db3Declaration d("G", 30,
                             {{0, "G:NAME", 18, 10}, {10, "G:CITY", 18, 10}, {20, "G:AMOUNT", 9}},
                             {{"", "G:K", c.attributes, c.components}});
            ASSERT_EQ(d.create(), 0);
        }
        EngineSession session;
        int index = -1;
        ASSERT_FALSE(xb::failed(xb::ndxOpen("K.NDX", xb::openflag::ReadOnly, index)));
        xb::NdxInfo info;
        EXPECT_EQ(xb::ndxInfo(index, info), 0);
        EXPECT_EQ(xb::ndxClose(index), 0);
        EXPECT_EQ(info.expression, c.expression);
    }
}

TEST(Db3Mapping, OpenChecksNamesAndTypesAgainstTheTable) {
    TempDir dir;
    {
        Db3Declaration d("T", 30, {{0, "T:NAME", 18, 10}, {10, "T:CITY", 18, 10}});
        ASSERT_EQ(d.create(), 0);
    }
    // Error 47 stands for a declared name that the table lacks, 75 for a name that is there with
    // another type.
    Db3Declaration renamed("T", 30, {{0, "T:NAME", 18, 10}, {10, "T:TOWN", 18, 10}});
    EXPECT_EQ(renamed.open(), 47);
    EXPECT_EQ(renamed.decl.driverFile, nullptr);
    Db3Declaration retyped("T", 30, {{0, "T:NAME", 18, 10}, {10, "T:CITY", 9}});
    EXPECT_EQ(retyped.open(), 75);
    Db3Declaration more("T", 30,
                        {{0, "T:NAME", 18, 10}, {10, "T:CITY", 18, 10}, {20, "T:ZIP", 18, 5}});
    EXPECT_EQ(more.open(), 47);
    // Names match without regard to case.
    Db3Declaration same("T", 30, {{0, "t:name", 18, 10}, {10, "T:CITY", 18, 10}});
    EXPECT_EQ(same.open(), 0);
}

TEST(Db3Options, RepliesAndEffects) {
    TempDir dir;
    Db3Declaration d("OPT", 10, {{0, "OPT:NAME", 18, 10}});
    ASSERT_EQ(d.create(), 0);
    // Setting an option replies with the value it had before, here 0; a bare name asks for the
    // current value, 20.
    d.send("BUFFERS=20");
    EXPECT_EQ(d.reply, "0");
    d.send("buffers");
    EXPECT_EQ(d.reply, "20");
    d.send("EXTERRORS");
    EXPECT_EQ(d.reply, "OFF");
    d.send("EXTERRORS");
    EXPECT_EQ(d.reply, "OFF");
    d.send("QUICKSCAN=on");
    EXPECT_EQ(d.error(), 0);
    EXPECT_EQ(d.reply, frame::kUnknownOptionReply);
    d.send("OMNIS");
    EXPECT_EQ(d.reply, "");
    ASSERT_EQ(d.open(access::ReadWrite | access::DenyNone), 0);
    // Ignoring the deletion status is refused with 63 while others may share the file; under
    // DenyAll the same option is accepted.
    d.send("IGNORESTATUS=ON");
    EXPECT_EQ(d.error(), 63);
    // Nothing has been read yet, so there is no current record whose state could be told.
    d.send("DELETED");
    EXPECT_EQ(d.error(), 33);
}

TEST(Db3Options, SecondNameOptionsApplyAtOpen) {
    TempDir dir;
    {
        Db3Declaration d("SEC", 10, {{0, "SEC:NAME", 18, 10}});
        ASSERT_EQ(d.create(), 0);
    }
    // Options are parted by slashes. The quoted part has a slash of its own, and IGNORESTATUS
    // after it is still applied. That option also depends on the DenyAll open below.
    Db3Declaration d("SEC", 10, {{0, "SEC:NAME", 18, 10}}, {}, {}, 0,
                     "BUFFERS=12/\"EXTERRORS=OFF/x\"/IGNORESTATUS=on");
    ASSERT_EQ(d.open(access::ReadWrite | access::DenyAll), 0);
    d.send("BUFFERS");
    EXPECT_EQ(d.reply, "12");
    d.send("IGNORESTATUS");
    EXPECT_EQ(d.reply, "ON");
}

TEST(Db3Requests, RegisterFreeFileValidateFile) {
    TempDir dir;
    Db3Declaration d("REQ", 10, {{0, "REQ:NAME", 18, 10}});
    // REGISTER returns the address of the registration block cut to 32 bits, so the expected
    // address is cut the same way.
    EXPECT_EQ(d.send("REGISTER"), static_cast<int32_t>(reinterpret_cast<uintptr_t>(&DB3$DRVREG)));
    EXPECT_EQ(d.reply, "dBase3");
    d.send("VALIDATEFILE");
    EXPECT_EQ(d.error(), 2);
    EXPECT_EQ(d.decl.driverFile, nullptr);
    ASSERT_EQ(d.create(), 0);
    d.send("VALIDATEFILE");
    EXPECT_EQ(d.error(), 0);
    ASSERT_EQ(d.open(), 0);
    d.send("VALIDATEFILE");
    EXPECT_EQ(d.error(), 52);
    d.send("FREEFILE");
    EXPECT_EQ(d.error(), 52);
    d.send("IMPORTFILE");
    EXPECT_EQ(d.error(), 37);
    d.call(OP_CLOSE);
    d.send("IMPORTFILE");
    EXPECT_EQ(d.error(), 37); // no dialog service: cancelled
    EXPECT_EQ(d.decl.driverFile, nullptr);
}

// Commit and rollback need a transaction, which the state rules refuse without a message first.
TEST(Db3Requests, UnsupportedOperationsFailWith80) {
    TempDir dir;
    Db3Declaration d("UNS", 10, {{0, "UNS:NAME", 18, 10}});
    ASSERT_EQ(d.create(), 0);
    ASSERT_EQ(d.open(), 0);
    for (uint16_t op : {22, 34, 35, 39, 51, 53, 55, 59, 68, 69, 70, 71, 72}) {
        d.call(op);
        EXPECT_EQ(d.error(), 80) << op;
    }
    // The refusal shows in the return value alone: -1, with the error left at 0.
    for (uint16_t op : {OP_COMMIT, OP_ROLLBACK}) {
        EXPECT_EQ(d.call(op), -1);
        EXPECT_EQ(d.error(), 0);
    }
}

} // namespace
} // namespace qz::test
