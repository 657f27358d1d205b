/*
 * Imports an existing dBase III table through a declaration that has no fields of its own, with
 * the file requests answered from a queue instead of a dialog. The fixture writes a table of three
 * records, then IMPORTFILE asks for the table and for its indexes, and scriptedChooser records
 * each request and hands out the next answer. The definition that results hangs on the
 * declaration's driverFile and serves the later open. Answers must be queued before IMPORTFILE is
 * sent; a request that finds the queue empty counts as cancelled with error 37.
 */
#include "platform/core/Dialogs.h"
#include "tests/dbase3/Db3TestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace qz::test {
namespace {

using namespace people;

// The file requests the import makes, answered from a script.
struct Answer {
    int result;
    std::string name; // several files: the directory and the names, each ended by a NUL
    std::string options;
};

struct Seen {
    uint8_t flags;
    std::string title;
    std::string filter;
    std::string extension;
    bool operator==(const Seen&) const = default;
};

std::deque<Answer> answers;
std::vector<Seen> seen;

// Copies at most size - 1 bytes and ends them with a NUL. The length comes from the string, so
// NULs inside the text, as in a list of several files, are copied too.
void copyInto(const std::string& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int scriptedChooser(rt::FileRequest& r) {
    seen.push_back({r.flags, r.title, r.filter, r.defaultExtension});
    // The request is recorded before this return, so a cancelled one still appears in seen.
    if (answers.empty()) return 37;
    const Answer a = answers.front();
    answers.pop_front();
    copyInto(a.name, r.name, r.nameSize);
    copyInto(a.options, r.options, r.optionsSize);
    return a.result;
}

const Seen kTableRequest{rt::filerequest::AskOptions, "Open dBase III File",
                         "dBase III Files (*.dbf)|*.DBF|All Files (*.*)|*.*", "DBF"};
const Seen kIndexRequest{rt::filerequest::Several, "Open dBase III Indexes",
                         "dBase III Indexes (*.ndx)|*.NDX|All Files (*.*)|*.*", "NDX"};
// The length is given because a string made from the bare literal would end at the first NUL. It
// is 3 for the directory and 11 for each name, NULs included: 3 + 11 + 11 = 25.
const std::string kBothIndexes("./\0BYNAME.NDX\0BYCITY.NDX\0", 25);

class Db3Import : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = rt::dialogService();
        rt::dialogService().chooseFile = &scriptedChooser;
        answers.clear();
        seen.clear();
        auto d = declaration();
        ASSERT_EQ(d->create(), 0);
        ASSERT_EQ(d->open(), 0);
        ASSERT_EQ(add(*d, "ANNA", "ROME", 1.5, "first"), 0);
        ASSERT_EQ(add(*d, "BERT", "OSLO", 2.25, "second"), 0);
        ASSERT_EQ(add(*d, "CARL", "ROME", 3), 0);
    }
    void TearDown() override { rt::dialogService() = saved_; }

    // To be used only after a successful import, since driverFile is null otherwise.
    db3::Db3File& imported() { return *static_cast<db3::Db3File*>(importer.decl.driverFile); }

    // Declared first and so destroyed last: the directory outlives the importer, which may still
    // have files open in it.
    TempDir dir;
    rt::DialogService saved_;
    // A declaration with no fields of its own, and room for the imported record.
    Db3Declaration importer{"", 64, {}};
};

TEST_F(Db3Import, BuildsTheDefinitionAndKeepsItForTheNextOpen) {
    answers = {{0, "T.DBF", "BUFFERS=12"}, {0, kBothIndexes, ""}};
    importer.send("IMPORTFILE");
    ASSERT_EQ(importer.error(), 0);
    EXPECT_EQ(seen, (std::vector<Seen>{kTableRequest, kIndexRequest}));
    ASSERT_NE(importer.decl.driverFile, nullptr);

    db3::Db3File& file = imported();
    std::vector<std::string> names;
    for (const frame::FieldInfo& f : file.entries) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "CITY", "AMOUNT=N(9.2)", "NOTES_PTR"}));
    ASSERT_EQ(file.keys.size(), 2u);
    // The index names carry the directory from the chooser's answer, and the key expression
    // follows the equals sign.
    EXPECT_EQ(file.keys[0]->name, "./BYNAME.NDX=C[NAME]");
    EXPECT_FALSE(file.keys[0]->allowsDuplicates());
    EXPECT_EQ(file.keys[1]->name, "./BYCITY.NDX=C[CITY+NAME]");
    EXPECT_TRUE(file.keys[1]->allowsDuplicates());
    ASSERT_EQ(file.memos.size(), 1u);
    EXPECT_EQ(file.memos[0]->name, "NOTES");

    ASSERT_EQ(importer.open(), 0);
    importer.send("BUFFERS");
    // The number comes from the options text of the first answer.
    EXPECT_EQ(importer.reply, "12");
    ASSERT_EQ(importer.withPointer(OP_GET_BY_POINTER, 2), 0);
    // The fields lie one after the other in the importer's record: the name at 0, the city at 10
    // and the amount at 20.
    EXPECT_EQ(importer.text(0, 10), "BERT");
    EXPECT_EQ(importer.text(10, 10), "OSLO");
    EXPECT_DOUBLE_EQ(importer.get<double>(20), 2.25);
    EXPECT_EQ(std::string(file.memos[0]->buffer->data(), 6), "second");

    // Changes through the imported definition keep both indexes right.
    importer.setText(0, 10, "ANNA");
    // ANNA is already in the index without duplicates, so the add must be refused with 40. Record
    // 2 stays current, and the put below changes that record to ZOE.
    importer.call(OP_ADD);
    EXPECT_EQ(importer.error(), 40);
    importer.setText(0, 10, "ZOE");
    importer.call(OP_PUT);
    ASSERT_EQ(importer.error(), 0);
    // Closed first, so that the tool checks the finished files.
    importer.call(OP_CLOSE);
    const std::string check = std::string(QZDATA_PATH) + " check T >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(Db3Import, CancellingTheTableRequestLeavesNothing) {
    importer.send("IMPORTFILE");
    EXPECT_EQ(importer.error(), 37);
    EXPECT_EQ(seen, std::vector<Seen>{kTableRequest});
    EXPECT_EQ(importer.decl.driverFile, nullptr);
}

TEST_F(Db3Import, CancellingTheIndexRequestImportsNoKeys) {
    // Only the table request has an answer; the index request meets an empty queue and is
    // cancelled, which does not fail the import.
    answers = {{0, "T.DBF", ""}};
    importer.send("IMPORTFILE");
    ASSERT_EQ(importer.error(), 0);
    EXPECT_TRUE(imported().keys.empty());
    ASSERT_EQ(importer.open(), 0);
    ASSERT_EQ(importer.withPointer(OP_GET_BY_POINTER, 3), 0);
    EXPECT_EQ(importer.text(0, 10), "CARL");
}

TEST_F(Db3Import, AMissingTableIsReportedAndNothingIsKept) {
    answers = {{0, "NONE.DBF", ""}};
    importer.send("IMPORTFILE");
    EXPECT_EQ(importer.error(), 2);
    EXPECT_EQ(importer.decl.driverFile, nullptr);
}

} // namespace
} // namespace qz::test
