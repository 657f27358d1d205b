/*
 * Compares the application's file declarations with record layouts written out by hand, so that a
 * changed offset, width, key or name shows up before it reaches stored data. The layouts() table
 * is the reference: type descriptors are decoded and matched against it, record lengths are summed
 * from it, and key components are resolved to names through the decoded fields. Later tests pass
 * the declarations to their drivers and look at the raw record bytes. The declarations and record
 * buffers are globals shared by the tests, so a test that changes them has to put them back.
 */
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "drivers/dbase3/Dbase3.h"
#include "drivers/frame/TypeDescriptor.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qz::app {
namespace {

// Type codes as the decoded descriptors report them. In the layouts below kLong and kDate elements
// take 4 bytes, kReal 8 and kByte 1, while a kString takes its declared length.
constexpr uint8_t kByte = 0x01, kDate = 0x04, kLong = 0x06, kReal = 0x09, kString = 0x12;

// One expected field. Offset counts bytes from the start of the record.
struct Field {
    const char* name;
    uint32_t offset;
    uint8_t type; // of one element
    // Bytes of the whole field, with array elements included: PRO:COMMISSION has five 4-byte
    // elements, so its width is 20, and PRO:BONUS has five of 8 bytes, so 40.
    uint32_t width;
    // Set just for fields whose descriptor carries a picture, here the two customer phones.
    const char* picture = "";
    uint32_t elements = 1;
};

// Ties the expected fields to the live declaration. The file pointer is not const because the
// driver test changes the declaration through it.
struct Layout {
    const char* prefix;
    FileDeclaration* file;
    std::vector<Field> fields;
};

// The record layouts, written out field by field from the data model.
const std::vector<Layout>& layouts() {
    // Built on first use and shared by the tests. The order of the fields matters as much as their
    // offsets, because keys refer to fields by position.
    static const std::vector<Layout> all{
        {"CUS",
         &CustomerFile,
         {{"CUS:CUSTOMER_ID", 0, kString, 10},
          {"CUS:FIRSTNAME", 10, kString, 40},
          {"CUS:LASTNAME", 50, kString, 40},
          {"CUS:ADDRESS_1", 90, kString, 60},
          {"CUS:ADDRESS_2", 150, kString, 60},
          {"CUS:CITY", 210, kString, 40},
          {"CUS:STATE", 250, kString, 2},
          {"CUS:ZIP", 252, kString, 10},
          {"CUS:HOME_PHONE", 262, kString, 14, "p(###) ###-####p"},
          {"CUS:WORK_PHONE", 276, kString, 19, "p(###) ###-#### <<<#p"},
          {"CUS:COUNTY", 295, kString, 20},
          {"CUS:REFERRAL", 315, kByte, 1},
          {"CUS:CONTACTAGAIN", 316, kLong, 4},
          {"CUS:ENTEREDBY", 320, kString, 10},
          {"CUS:ENTERYDATE", 330, kLong, 4},
          {"CUS:SOURCE", 334, kString, 20}}},
        {"EMP",
         &EmployeeFile,
         {{"EMP:NAME", 0, kString, 20},
          {"EMP:BONUSLEVEL", 20, kByte, 1},
          {"EMP:COMMISIONLEVEL", 21, kByte, 1}}},
        {"PRO",
         &ProcedureFile,
         {{"PRO:PROC", 0, kString, 20},
          {"PRO:DESCRIPTION", 20, kString, 50},
          {"PRO:TYPE", 70, kString, 20},
          {"PRO:COMMISSION", 90, kLong, 20, "", 5},
          {"PRO:BONUS", 110, kReal, 40, "", 5},
          {"PRO:AMOUNT", 150, kReal, 8}}},
        {"WRK",
         &WorkOrderFile,
         {{"WRK:WO_NUMBER", 0, kString, 10},
          {"WRK:CUSTOMERID", 10, kString, 10},
          {"WRK:SCHEDULED_DATE", 20, kLong, 4},
          {"WRK:SCHEDULED_TIME", 24, kLong, 4},
          {"WRK:TIME2", 28, kLong, 4},
          {"WRK:COMPLETEDDATE", 32, kLong, 4},
          {"WRK:TECHNICIAN", 36, kString, 20},
          {"WRK:JOBCODE", 56, kString, 40},
          {"WRK:ADC", 96, kByte, 1},
          {"WRK:STATUS", 97, kString, 10},
          {"WRK:INVOICESALE", 107, kByte, 1},
          {"WRK:INVOICED", 108, kByte, 1},
          {"WRK:AMOUNTDUE", 109, kReal, 8}}},
        {"WDT",
         &WorkDetailFile,
         {{"WDT:WO_NUMBER", 0, kString, 10},
          {"WDT:TECHNICIAN", 10, kString, 20},
          {"WDT:CUSTOMER_ID", 30, kString, 10},
          {"WDT:ITEMNUMBER", 40, kByte, 1},
          {"WDT:PROC", 41, kString, 20},
          {"WDT:QUANTITY", 61, kReal, 8},
          {"WDT:DESCRIPTION", 69, kString, 60},
          {"WDT:CHARGE", 129, kReal, 8}}},
        {"WRC",
         &WorkRecommendationFile,
         {{"WRC:WORKORDER_NUMBER", 0, kString, 10},
          {"WRC:CUSTOMER_ID", 10, kString, 10},
          {"WRC:PROC", 20, kString, 20},
          {"WRC:DATE", 40, kLong, 4},
          {"WRC:COMMENT", 44, kString, 60}}},
        {"MRG",
         &MergeFile,
         {{"MRG:CUSTID", 0, kString, 10},     {"MRG:LNAME", 10, kString, 20},
          {"MRG:FNAME", 30, kString, 20},     {"MRG:ADDRESS1", 50, kString, 40},
          {"MRG:ADDRESS2", 90, kString, 40},  {"MRG:CITY", 130, kString, 40},
          {"MRG:STATE", 170, kString, 2},     {"MRG:ZIP", 172, kString, 10},
          {"MRG:COUNTY", 182, kString, 20},   {"MRG:HPHONE", 202, kString, 15},
          {"MRG:WPHONE", 217, kString, 20},   {"MRG:CONTACTAGN", 237, kDate, 4},
          {"MRG:SOURCE", 241, kString, 20},   {"MRG:WONUMBER", 261, kString, 10},
          {"MRG:SCHEDDATE", 271, kDate, 4},   {"MRG:SCHEDTIME", 275, kString, 8},
          {"MRG:SCHDTIME2", 283, kString, 8}, {"MRG:COMPLDATE", 291, kDate, 4},
          {"MRG:TECH", 295, kString, 20},     {"MRG:JOBCODE", 315, kString, 20},
          {"MRG:AMNTDUE", 335, kReal, 8},     {"MRG:RCMNDPROC", 343, kString, 20},
          {"MRG:RCMNDDATE", 363, kDate, 4},   {"MRG:RCMNDCMNT", 367, kString, 60}}},
    };
    return all;
}

// Decodes a declaration's descriptor into its fields. A failure is recorded with EXPECT, since
// ASSERT cannot be used in a function that returns a value; callers therefore check the field
// count or position before they index the result.
std::vector<frame::FieldInfo> decoded(const FileDeclaration& file) {
    std::vector<frame::FieldInfo> fields;
    size_t used = 0;
    EXPECT_EQ(frame::decodeTypeDescriptor(file.typeDescriptor, frame::kUnboundedDescriptor, fields,
                                          &used),
              0);
    return fields;
}

TEST(Declarations, TypeDescriptorsDecodeToTheRecordLayouts) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.prefix);
        const auto fields = decoded(*layout.file);
        // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(fields.size(), layout.fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const frame::FieldInfo& got = fields[i];
            const Field& want = layout.fields[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.offset, want.offset);
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.totalSize(), want.width);
            EXPECT_EQ(got.elements, want.elements);
            // An array here has one dimension and a single field has none.
            EXPECT_EQ(got.dimensions, want.elements > 1 ? 1 : 0);
            // Strings alone carry a declared length; the other types get their size from the type
            // code.
            EXPECT_EQ(got.declaredLength, want.type == kString ? want.width : 0);
            EXPECT_EQ(got.picture, want.picture);
            // The records are flat: no field is nested in a group or laid over another.
            EXPECT_EQ(got.depth, 0u);
            EXPECT_FALSE(got.overlay);
        }
    }
}

// Fields must follow one another without gaps. For EMP that is 20 + 1 + 1 = 22 bytes, and for WRK
// the last field starts at 109 and takes 8, which gives 117.
TEST(Declarations, RecordLengthsFollowTheLayouts) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.prefix);
        uint32_t sum = 0, expectedOffset = 0;
        for (const Field& field : layout.fields) {
            EXPECT_EQ(field.offset, expectedOffset) << field.name;
            expectedOffset += field.width;
            sum += field.width;
        }
        EXPECT_EQ(layout.file->recordLength, sum);
    }
    // The C++ structs must match too, which means no padding: WRK has an 8-byte number at offset
    // 109, where ordinary alignment would insert bytes and shift it away from the stored layout.
    EXPECT_EQ(CustomerFile.recordLength, sizeof CUS);
    EXPECT_EQ(EmployeeFile.recordLength, sizeof EMP);
    EXPECT_EQ(ProcedureFile.recordLength, sizeof PRO);
    EXPECT_EQ(WorkOrderFile.recordLength, sizeof WRK);
    EXPECT_EQ(WorkDetailFile.recordLength, sizeof WDT);
    EXPECT_EQ(WorkRecommendationFile.recordLength, sizeof WRC);
    EXPECT_EQ(MergeFile.recordLength, sizeof MRG);
}

// A file name is taken with its stored length, not up to a terminator. Two of the names hold a
// table inside another file, written with a backslash and an exclamation mark after the file's
// name.
TEST(Declarations, FileDeclarationsCarryTheirDriversNamesAndBuffers) {
    struct Expected {
        FileDeclaration* file;
        DriverEntry entry;
        std::string name;
        uint8_t attributes;
        uint8_t keys;
        uint8_t memos;
        const void* record;
    };
    const Expected table[] = {
        {&CustomerFile, STORMBAY, "CUSTOMER", 0x1C, 2, 0, &CUS},
        {&MergeFile, DBASE3, "MRG", 0x14, 0, 0, &MRG},
        {&EmployeeFile, STORMBAY, "EMPLOYEE", 0x1C, 1, 0, &EMP},
        {&WorkOrderFile, STORMBAY, "WORKORDR", 0x1C, 5, 1, &WRK},
        {&WorkDetailFile, STORMBAY, "WRKORDR\\!WORKDTL", 0x1C, 3, 0, &WDT},
        {&WorkRecommendationFile, STORMBAY, "WRKORDR\\!WORKRCMD", 0x1C, 2, 0, &WRC},
        {&ProcedureFile, STORMBAY, "PROC", 0x1C, 1, 0, &PRO},
    };
    for (const Expected& want : table) {
        const FileDeclaration& file = *want.file;
        SCOPED_TRACE(want.name);
        EXPECT_EQ(file.entry, want.entry);
        EXPECT_EQ(std::string(file.name, file.nameLength), want.name);
        EXPECT_EQ(file.secondNameLength, 0);
        EXPECT_EQ(file.ownerLength, 0);
        EXPECT_EQ(file.attributes, want.attributes);
        EXPECT_EQ(file.keyCount, want.keys);
        EXPECT_EQ(file.memoCount, want.memos);
        // The arrays are present exactly when their counts are above zero, so code may rely on the
        // count before it follows the pointer.
        EXPECT_EQ(file.keys != nullptr, want.keys > 0);
        EXPECT_EQ(file.memos != nullptr, want.memos > 0);
        // Identity matters, not equal contents: the driver must move data through the same buffer
        // the application reads and writes.
        EXPECT_EQ(static_cast<const void*>(file.record), want.record);
        // Holds while no driver has taken up the file. A test that uses a driver must free its
        // record again, or this check would depend on the order of the tests.
        EXPECT_EQ(file.driverFile, nullptr);
        const uint8_t zeros[sizeof file.runtimeReserved] = {};
        EXPECT_EQ(std::memcmp(file.runtimeReserved, zeros, sizeof zeros), 0);
    }
}

// Ties a key to its file in both directions: the file's array holds the key at the stated
// position, and the key points back to the file. Field order within a key is significant, since
// WRK:SCHEDTECH sorts by date, then technician, then time.
TEST(Declarations, KeysNameTheirFieldsInOrder) {
    struct Expected {
        KeyDescriptor* key;
        FileDeclaration* file;
        size_t position; // in the file's key array
        std::string label;
        uint16_t attributes;
        std::vector<std::string> fields;
    };
    const Expected table[] = {
        {&CUS_CUSTIDSORT, &CustomerFile, 0, "CUS:CUSTIDSORT", 0x16, {"CUS:CUSTOMER_ID"}},
        {&CUS_LASTNAMESORT,
         &CustomerFile,
         1,
         "CUS:LASTNAMESORT",
         0x07,
         {"CUS:LASTNAME", "CUS:FIRSTNAME", "CUS:ADDRESS_1"}},
        {&EMP_BYNAME, &EmployeeFile, 0, "EMP:BYNAME", 0x06, {"EMP:NAME"}},
        {&PRO_PROCSORT, &ProcedureFile, 0, "PRO:PROCSORT", 0x16, {"PRO:PROC"}},
        {&WRK_WONUMBERSORT, &WorkOrderFile, 0, "WRK:WONUMBERSORT", 0x06, {"WRK:WO_NUMBER"}},
        {&WRK_CUSTOMERSORT, &WorkOrderFile, 1, "WRK:CUSTOMERSORT", 0x07, {"WRK:CUSTOMERID"}},
        {&WRK_SCHEDULEDSORT,
         &WorkOrderFile,
         2,
         "WRK:SCHEDULEDSORT",
         0x07,
         {"WRK:SCHEDULED_DATE", "WRK:SCHEDULED_TIME"}},
        {&WRK_SCHEDTECH,
         &WorkOrderFile,
         3,
         "WRK:SCHEDTECH",
         0x07,
         {"WRK:SCHEDULED_DATE", "WRK:TECHNICIAN", "WRK:SCHEDULED_TIME"}},
        {&WRK_WOOPEN, &WorkOrderFile, 4, "WRK:WOOPEN", 0x06, {"WRK:STATUS", "WRK:WO_NUMBER"}},
        {&WDT_WONUMBERSORT,
         &WorkDetailFile,
         0,
         "WDT:WONUMBERSORT",
         0x07,
         {"WDT:WO_NUMBER", "WDT:ITEMNUMBER"}},
        {&WDT_CUSTOMERSORT,
         &WorkDetailFile,
         1,
         "WDT:CUSTOMERSORT",
         0x07,
         {"WDT:CUSTOMER_ID", "WDT:WO_NUMBER", "WDT:ITEMNUMBER"}},
        {&WDT_TECHSORT,
         &WorkDetailFile,
         2,
         "WDT:TECHSORT",
         0x07,
         {"WDT:TECHNICIAN", "WDT:WO_NUMBER"}},
        {&WRC_WORKORDERSORT,
         &WorkRecommendationFile,
         0,
         "WRC:WORKORDERSORT",
         0x07,
         {"WRC:WORKORDER_NUMBER", "WRC:DATE"}},
        {&WRC_CUSTOMERSORT,
         &WorkRecommendationFile,
         1,
         "WRC:CUSTOMERSORT",
         0x07,
         {"WRC:CUSTOMER_ID", "WRC:DATE"}},
    };
    for (const Expected& want : table) {
        const KeyDescriptor& key = *want.key;
        SCOPED_TRACE(want.label);
        // Guards the array access on the next line.
        ASSERT_LT(want.position, want.file->keyCount);
        EXPECT_EQ(want.file->keys[want.position], want.key);
        EXPECT_EQ(key.file, want.file);
        EXPECT_EQ(key.nameLength, 0);
        EXPECT_EQ(std::string(key.label, key.labelLength), want.label);
        EXPECT_EQ(key.attributes, want.attributes);
        EXPECT_EQ(key.driverKey, nullptr);
        const auto fields = decoded(*want.file);
        std::vector<std::string> named;
        for (uint8_t i = 0; i < key.componentCount; ++i) {
            // Components count fields from 1, so fields[number - 1] is the one meant.
            // CUS:LASTNAMESORT holds 3, 2, 4, which gives LASTNAME, FIRSTNAME and ADDRESS_1. The
            // range is checked first because 0 or a negative number would index before the vector.
            const int16_t number = key.components[i];
            ASSERT_GE(number, 1);
            ASSERT_LE(static_cast<size_t>(number), fields.size());
            named.push_back(fields[number - 1].name);
        }
        EXPECT_EQ(named, want.fields);
    }
}

// The comment is held outside the record buffer: the WRK layout has no field for it, and the memo
// descriptor gives its own size of 4000 bytes.
TEST(Declarations, WorkOrderCommentMemo) {
    ASSERT_EQ(WorkOrderFile.memos[0], &WRK_COMMENT);
    EXPECT_EQ(WRK_COMMENT.nameLength, 0);
    EXPECT_EQ(std::string(WRK_COMMENT.label, WRK_COMMENT.labelLength), "WRK:COMMENT");
    EXPECT_EQ(WRK_COMMENT.attributes, 0x01);
    EXPECT_EQ(WRK_COMMENT.size, 4000);
}

// The first five keys, declared with attributes 0x06 or 0x16, have a mixed-case form for messages.
// The last two, declared with 0x07, fall back to the label of the declaration in capitals.
TEST(Declarations, MessagesNameUniqueKeysInMixedCase) {
    const std::pair<const KeyDescriptor*, std::string_view> table[] = {
        {&CUS_CUSTIDSORT, "CUS:CustIdSort"},
        {&PRO_PROCSORT, "PRO:ProcSort"},
        {&EMP_BYNAME, "EMP:ByName"},
        {&WRK_WONUMBERSORT, "WRK:WONumberSort"},
        {&WRK_WOOPEN, "WRK:WOOpen"},
        {&CUS_LASTNAMESORT, "CUS:LASTNAMESORT"},
        {&WDT_WONUMBERSORT, "WDT:WONUMBERSORT"},
    };
    for (const auto& [key, label] : table) EXPECT_EQ(keyMessageLabel(*key), label);
}

// Every driver operation first builds the driver's per-file record from the declaration, so a
// declaration the driver cannot take fails every command.
TEST(Declarations, DriversAcceptTheirDeclarations) {
    for (const Layout& layout : layouts()) {
        FileDeclaration& file = *layout.file;
        SCOPED_TRACE(layout.prefix);
        EXPECT_EQ(file.driverFile, nullptr);
        if (&file == &WorkOrderFile) {
            // The memo buffer is not there from the start; it appears when the driver takes up the
            // file, so code must not touch it earlier.
            EXPECT_EQ(WRK_COMMENT.buffer, nullptr);
        }
        // Asking for the name is a light operation that still makes the driver build its record,
        // which shows in driverFile.
        files::name(file);
        EXPECT_NE(file.driverFile, nullptr) << "error " << rt::errorCode();
        if (&file == &WorkOrderFile) {
            ASSERT_NE(WRK_COMMENT.buffer, nullptr);
            // A new memo is filled with blanks over its full 4000 characters, like an empty
            // fixed-width text.
            EXPECT_TRUE(std::all_of(WRK_COMMENT.buffer, WRK_COMMENT.buffer + WRK_COMMENT.size,
                                    [](char c) { return c == ' '; }));
        }
        // Gives the driver's record back, so that driverFile is null again and the other tests
        // find the declaration as it was.
        files::send(file, "FREEFILE");
        EXPECT_EQ(rt::errorCode(), 0);
        EXPECT_EQ(file.driverFile, nullptr);
    }
}

TEST(RecordBuffers, NumbersAreLittleEndianAtTheirOffsets) {
    WRK.AMOUNTDUE = 12.5;
    WRK.SCHEDULED_DATE = 72686;
    double amount;
    // Copied with memcpy because offset 109 is not aligned for a double, so reading through a cast
    // pointer would be undefined.
    std::memcpy(&amount, reinterpret_cast<const uint8_t*>(&WRK) + 109, sizeof amount);
    EXPECT_EQ(amount, 12.5);
    const uint8_t* date = reinterpret_cast<const uint8_t*>(&WRK) + 20;
    // Putting the bytes together with shifts tests the stored order without relying on the
    // machine's own: 72686 is 0x00011BEE, stored as EE 1B 01 00.
    EXPECT_EQ(date[0] | date[1] << 8 | date[2] << 16 | date[3] << 24, 72686);
    // Arithmetic on the field must load, add and store again in place; 12.5 and 1.25 are exact in
    // binary, so the sum can be compared exactly.
    WRK.AMOUNTDUE += 1.25;
    EXPECT_EQ(static_cast<double>(WRK.AMOUNTDUE), 13.75);
    // WRK is shared, so it is cleared for whatever test runs next.
    std::memset(&WRK, 0, sizeof WRK);
}

} // namespace
} // namespace qz::app
