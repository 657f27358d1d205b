/*
 * Exercises the driver's text commands, above all IMPORTFILE, which gives a declaration the layout
 * of an existing table. TestTable creates the files; Importer then starts with a bare declaration
 * and sends commands to the driver's entry point. The file chooser and pick list are replaced by
 * scripted functions that record what they were asked and answer from the global dialogs object,
 * which SetUp clears before installing them.
 */
#include "drivers/frame/CommonOptions.h"
#include "platform/core/Dialogs.h"
#include "tests/stormbay/DriverSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz::sby::test {
namespace {

// Serves as both the declared record length and the size of the buffer behind it, and has to fit
// 16 bits.
constexpr uint16_t ImportBuffer = 64000;

// A declaration that knows nothing of the table's layout: IMPORTFILE gives it one.
struct Importer {
    // The declaration points into this object's own name, layout and record, so an Importer must
    // not be copied or moved. An empty name makes IMPORTFILE ask for a file through the chooser.
    explicit Importer(std::string_view declaredName = "") : name(declaredName) {
        decl.entry = &STORMBAY;
        decl.name = name.data();
        decl.nameLength = uint16_t(name.size());
        decl.attributes = 0x1C;
        decl.recordLength = ImportBuffer;
        decl.typeDescriptor = layout;
        decl.record = record.data();
    }
    ~Importer() {
        // The declaration dies with this object, so the driver has to let go of it first.
        if (decl.driverFile) driver().release(&decl);
    }
    // The operand goes on before the call and the result is taken off after it, even though it is
    // not used, so that nothing is left over for the next command.
    int send(std::string_view text) {
        rt::clearError();
        rt::pushOperand(text);
        STORMBAY(OP_SEND, &decl, nullptr);
        rt::takeResult();
        return rt::errorCode();
    }
    std::string chosenName() {
        rt::clearError();
        STORMBAY(OP_NAME, &decl, nullptr);
        return rt::takeResult();
    }

    std::string name;
    const uint8_t layout[2] = {frame::TD_GROUP, 0};
    std::vector<uint8_t> record = std::vector<uint8_t>(ImportBuffer);
    FileDeclaration decl{};
};

// What the scripted dialogs were asked and answer.
struct Dialogs {
    std::string chooserTitle, chooserFilter, chosen;
    int chooserResult = 0;
    std::string pickTitle, pickItems, picked;
    int picks = 0;
};
// Global because the dialog service takes plain functions, which cannot carry state of their own.
Dialogs dialogs;

int scriptedChooser(rt::FileRequest& request) {
    dialogs.chooserTitle = request.title;
    dialogs.chooserFilter = request.filter;
    std::strncpy(request.name, dialogs.chosen.c_str(), request.nameSize - 1);
    return dialogs.chooserResult;
}

void scriptedPick(rt::PickRequest& request) {
    ++dialogs.picks;
    dialogs.pickTitle = request.title;
    dialogs.pickItems = request.items;
    std::strncpy(request.result, dialogs.picked.c_str(), request.resultSize - 1);
}

class DriverOptions : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs = {};
        rt::dialogService() = {&scriptedChooser, &scriptedPick};
    }
    void TearDown() override { rt::dialogService() = {}; }
    // A table with one record in a file of several tables.
    static void makeTable(std::string_view name) {
        // In a name such as MULTI\!ALPHA the part before \! is the file and the rest the table.
        // The table is closed again so that the test can open or import it by itself.
        TestTable table(name);
        ASSERT_EQ(table.fresh(), 0);
        ASSERT_EQ(table.add("Adams", 1, "imported note"), 0);
        ASSERT_EQ(table.close(), 0);
    }

    qz::test::TempDir dir;
};

TEST_F(DriverOptions, RepliesToCommandsAndSettings) {
    TestTable t;
    ASSERT_EQ(t.create(), 0);
    // Starts at a value no reply here gives, so that a 0 afterwards shows it was written.
    int32_t value = -5;
    EXPECT_EQ(t.send("QUICKSCAN=on", &value), frame::kUnknownOptionReply);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.send("PNM=", &value), ""); // closed
    EXPECT_EQ(value, 0);
    EXPECT_EQ(t.error(), 0);
    EXPECT_EQ(t.send("REGISTER", &value), std::to_string(reinterpret_cast<uintptr_t>(&SBY_DRVREG)));
    ASSERT_EQ(t.open(), 0);
    t.send("IMPORTFILE");
    EXPECT_EQ(t.error(), err::NotOpen);
    t.send("FREEFILE");
    EXPECT_EQ(t.error(), err::AlreadyOpen);
    ASSERT_EQ(t.close(), 0);

    TestTable missing("MISSING");
    missing.send("VALIDATEFILE");
    EXPECT_EQ(missing.error(), err::NotFound);
    TestTable differs;
    // Changes only this declaration, not the file that t created, so the two disagree.
    differs.nameKey.attributes = 0x06;
    differs.send("VALIDATEFILE");
    EXPECT_EQ(differs.error(), err::DeclarationMismatch);
    EXPECT_EQ(differs.decl.driverFile, nullptr);
    t.send("VALIDATEFILE");
    EXPECT_EQ(t.error(), 0);
}

TEST_F(DriverOptions, NextNameListsEveryTableInNameOrder) {
    for (const char* table : {"MULTI\\!GAMMA", "MULTI\\!ALPHA", "MULTI\\!beta"}) makeTable(table);
    TestTable t("MULTI\\!ALPHA");
    ASSERT_EQ(t.open(), 0);
    std::vector<std::string> names;
    // Each reply is the starting point of the next request, and an empty reply ends the list.
    for (std::string name = t.send("PNM="); !name.empty(); name = t.send("PNM=" + name))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BETA", "GAMMA"}));
    // The given name need not exist: "B" sorts after "ALPHA" and before "BETA", so BETA is next.
    EXPECT_EQ(t.send("PNM=B"), "BETA");
    EXPECT_EQ(t.send("PNM=b"), ""); // byte for byte: stored names are upper case
}

TEST_F(DriverOptions, ImportsTheOnlyTableWithoutAPickList) {
    makeTable("SINGLE\\!ONLY");
    Importer in("SINGLE");
    EXPECT_EQ(in.send("IMPORTFILE"), 0);
    EXPECT_EQ(dialogs.picks, 0);
    EXPECT_EQ(in.chosenName(), "SINGLE\\!ONLY");
    const SbyTableDef* def = tableDefinition(in.decl);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->recordLength, RecordBytes);
    ASSERT_EQ(def->fields.size(), 3u);
    EXPECT_EQ(def->fields[0].name, "T:NAME");
    ASSERT_EQ(def->keys.size(), 2u);
    ASSERT_EQ(def->memos.size(), 1u);

    rt::clearError();
    STORMBAY(OP_OPEN, &in.decl, ArgPacker().word(SharedAccess).data());
    ASSERT_EQ(rt::errorCode(), 0);
    // Puts the position at the start of the file, so the next call reads the first record.
    STORMBAY(OP_SET_FILE, &in.decl, nullptr);
    STORMBAY(OP_NEXT, &in.decl, nullptr);
    ASSERT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(fieldText(in.record.data(), NameWidth), "Adams");
    def = tableDefinition(in.decl); // the open table holds it now
    // The importer declares no memo, so the note is found in the buffer of the imported
    // definition.
    EXPECT_EQ(fieldText(reinterpret_cast<const uint8_t*>(def->memos[0].buffer.data()), NoteBytes),
              "imported note");
    // The length now comes from the table, not from the 64000 declared at first.
    EXPECT_EQ(STORMBAY(OP_BYTES, &in.decl, nullptr), RecordBytes);
}

TEST_F(DriverOptions, TheDefaultTableKeepsThePlainFileName) {
    makeTable("PLAIN");
    Importer in("PLAIN");
    EXPECT_EQ(in.send("IMPORTFILE"), 0);
    EXPECT_EQ(in.chosenName(), "PLAIN");
    EXPECT_EQ(tableDefinition(in.decl)->fields.size(), 3u);
}

TEST_F(DriverOptions, ChoosesTheFileAndPicksOneOfSeveralTables) {
    makeTable("MULTI\\!ALPHA");
    makeTable("MULTI\\!BETA");
    dialogs.chosen = "MULTI.SBY";
    dialogs.picked = "BETA";
    Importer in;
    EXPECT_EQ(in.send("IMPORTFILE"), 0);
    EXPECT_EQ(dialogs.chooserTitle, "Open Stormbay File");
    EXPECT_EQ(dialogs.chooserFilter, "Stormbay Files (*.sby)|*.SBY|All Files (*.*)|*.*");
    EXPECT_EQ(dialogs.pickTitle, "Select Stormbay Table");
    EXPECT_EQ(dialogs.pickItems, "ALPHA|BETA");
    // Joins the chooser's file name, extension included, with the table that was picked.
    EXPECT_EQ(in.chosenName(), "MULTI.SBY\\!BETA");

    Importer cancelled("MULTI");
    // An empty pick stands for cancelling: the command reports no error, and the definition stays
    // without fields.
    dialogs.picked.clear();
    EXPECT_EQ(cancelled.send("IMPORTFILE"), 0);
    EXPECT_EQ(tableDefinition(cancelled.decl)->fields.size(), 0u);

    Importer nothingChosen;
    dialogs.chosen.clear();
    // The chooser's own code is what the command returns.
    dialogs.chooserResult = err::NotOpen;
    EXPECT_EQ(nothingChosen.send("IMPORTFILE"), err::NotOpen);
    // A table named in the declaration but absent from the file is an error.
    Importer missingTable("MULTI\\!NONE");
    EXPECT_EQ(missingTable.send("IMPORTFILE"), err::NotFound);
}

} // namespace
} // namespace qz::sby::test
