/*
 * Runs the application's own file declarations against real files through the files:: commands.
 * The fixture opens all six before each test and closes them afterwards. Data travels through
 * global record buffers such as CUS and WDT: a test fills the buffer, issues a command and looks
 * at rt::errorCode(), which the next command may change, so it is checked straight after each
 * step.
 */
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "app/data/Records.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace qz::app {
namespace {

FileDeclaration* const kStormbayFiles[] = {&CustomerFile,           &EmployeeFile,
                                           &WorkOrderFile,          &WorkDetailFile,
                                           &WorkRecommendationFile, &ProcedureFile};

template <size_t N> void put(uint8_t (&field)[N], std::string_view text) {
    storeField(field, N, text);
}
template <size_t N> std::string text(const uint8_t (&field)[N]) {
    return fieldText(field, N);
}

class ApplicationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body but still run TearDown.
        for (FileDeclaration* file : kStormbayFiles) ASSERT_EQ(OpenDataFile(*file), 0);
    }
    void TearDown() override {
        for (FileDeclaration* file : kStormbayFiles) {
            files::close(*file);
            // The declarations are globals shared by the tests, so a handle left behind would
            // reach the next one.
            EXPECT_EQ(file->driverFile, nullptr);
        }
    }

    // Destroyed only after TearDown, when the files in it have been closed.
    qz::test::TempDir dir;
};

TEST_F(ApplicationFiles, TheSixFilesAreCreatedWhenMissing) {
    // Five names for six declarations: one file holds both WORKDTL and WORKRCMD, as the PNM=
    // replies below show. The names are relative, so they are looked up in the working directory.
    for (const char* name :
         {"CUSTOMER.SBY", "EMPLOYEE.SBY", "WORKORDR.SBY", "WRKORDR.SBY", "PROC.SBY"})
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    std::string reply = files::send(WorkDetailFile, "PNM=");
    EXPECT_EQ(reply, "WORKDTL");
    EXPECT_EQ(files::send(WorkDetailFile, "PNM=" + reply), "WORKRCMD");
    EXPECT_EQ(files::name(CustomerFile), dir.path() + "/CUSTOMER.SBY");
}

TEST_F(ApplicationFiles, RecordsGoInAndComeBackThroughTheFileCommands) {
    std::memset(&CUS, ' ', sizeof CUS);
    put(CUS.CUSTOMER_ID, "C000001");
    put(CUS.LASTNAME, "Porter");
    put(CUS.FIRSTNAME, "Helen");
    CUS.ENTERYDATE = 72686;
    files::add(CustomerFile);
    ASSERT_EQ(rt::errorCode(), 0);
    // The buffer still holds the record just added, so its key is already taken.
    files::add(CustomerFile);
    EXPECT_EQ(rt::errorCode(), err::DuplicateKey);

    std::memset(&WRK, 0, sizeof WRK);
    put(WRK.WO_NUMBER, "W1");
    put(WRK.CUSTOMERID, "C000001");
    put(WRK.STATUS, "Open");
    storeField(reinterpret_cast<uint8_t*>(WRK_COMMENT.buffer), WRK_COMMENT.size,
               "Call before arriving.");
    files::add(WorkOrderFile);
    ASSERT_EQ(rt::errorCode(), 0);
    for (uint8_t item = 1; item <= 3; ++item) {
        std::memset(&WDT, ' ', sizeof WDT);
        put(WDT.WO_NUMBER, "W1");
        WDT.ITEMNUMBER = item;
        WDT.QUANTITY = item;
        files::add(WorkDetailFile);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    std::memset(&WRC, ' ', sizeof WRC);
    put(WRC.WORKORDER_NUMBER, "W1");
    files::add(WorkRecommendationFile);
    ASSERT_EQ(rt::errorCode(), 0);

    // Wiping the buffer proves that the name and date come from the file. The lower-case id must
    // still find C000001, as this key ignores case.
    std::memset(&CUS, ' ', sizeof CUS);
    put(CUS.CUSTOMER_ID, "c000001");
    files::get(CustomerFile, CUS_CUSTIDSORT);
    ASSERT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(text(CUS.LASTNAME), "Porter");
    EXPECT_EQ(CUS.ENTERYDATE, 72686);

    // Overwrites the comment so that the text checked below can only come from next().
    std::memset(WRK_COMMENT.buffer, 'x', WRK_COMMENT.size);
    put(WRK.CUSTOMERID, "C000001");
    files::setKeyValue(WorkOrderFile, WRK_CUSTOMERSORT);
    files::next(WorkOrderFile);
    ASSERT_EQ(rt::errorCode(), 0);
    EXPECT_EQ(fieldText(reinterpret_cast<uint8_t*>(WRK_COMMENT.buffer), WRK_COMMENT.size),
              "Call before arriving.");

    std::memset(&WDT, ' ', sizeof WDT);
    put(WDT.WO_NUMBER, "W1");
    // Item 0 sorts before items 1 to 3, so the scan starts at the first line of the order.
    WDT.ITEMNUMBER = 0;
    files::setKeyValue(WorkDetailFile, WDT_WONUMBERSORT);
    int lines = 0;
    // Ends on any error, not just at the end of the file; the count of 3 after the loop catches an
    // early stop.
    for (files::next(WorkDetailFile); rt::errorCode() == 0; files::next(WorkDetailFile)) {
        EXPECT_EQ(WDT.ITEMNUMBER, ++lines);
        files::erase(WorkDetailFile);
        ASSERT_EQ(rt::errorCode(), 0);
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(files::records(WorkDetailFile), 0);
    EXPECT_EQ(files::records(WorkRecommendationFile), 1);
}

} // namespace
} // namespace qz::app
