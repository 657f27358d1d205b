/*
 * Defines the descriptors through which the drivers see the application's files. A file points to
 * its keys, memos, field layout and record buffer, and each key points back to its file, so the
 * objects refer to one another in a circle. This works because only addresses are taken and the
 * values are fixed at compile time. Keys name their fields by number, so a change to a record's
 * field order must be carried into its layout and these component lists together.
 */
#include "app/data/Files.h"

#include "app/data/Layouts.h"
#include "app/data/Records.h"
#include "drivers/dbase3/Dbase3.h"
#include "drivers/stormbay/Stormbay.h"

#include <array>
#include <span>

namespace qz::app {
namespace {

// Every key is ascending, case-insensitive and leaves out blank values.
constexpr uint16_t kUnique = keyattr::OmitBlank | keyattr::CaseInsensitive;
// Adds the bit that lets several records share one key value; keys without it are unique.
constexpr uint16_t kDuplicates = kUnique | keyattr::Duplicates;
constexpr uint16_t kUniqueMarked = kUnique | keyattr::Reserved10;

// 0x04 lets the driver create the file; 0x08 and 0x10 are the run time's, no storage depends
// on them. No declaration holds its texts in the OEM character set (0x20).
constexpr uint8_t kStormbayFile = 0x1C;
// 0x14 is 0x04 plus 0x10, so the merge file differs from the others, at 0x1C, only by lacking
// 0x08.
constexpr uint8_t kMergeFile = 0x14;

constexpr uint8_t kMemoAttributes = 0x01;

// The component count comes from the array's size and so cannot disagree with the list. The
// descriptor keeps pointers to the label and the components, so both need static storage.
template <size_t N>
constexpr KeyDescriptor key(std::string_view label, uint16_t attributes, const int16_t (&fields)[N],
                            FileDeclaration& file) {
    return {.name = nullptr,
            .nameLength = 0,
            .label = label.data(),
            .labelLength = static_cast<uint16_t>(label.size()),
            .driverKey = nullptr,
            .attributes = attributes,
            .componentCount = static_cast<uint8_t>(N),
            .components = fields,
            .file = &file};
}

// record is the buffer's first byte; each record's first field lies at offset 0.
constexpr FileDeclaration declaration(DriverEntry entry, std::string_view name, uint8_t attributes,
                                      std::span<KeyDescriptor* const> keys,
                                      std::span<MemoDescriptor* const> memos,
                                      std::span<const uint8_t> layout, uint8_t* record,
                                      size_t recordLength) {
    // Starting from a zeroed object leaves the members not set below null or zero.
    FileDeclaration file{};
    file.entry = entry;
    file.name = name.data();
    // The lengths are cut to 16 bits and the counts to 8, so a name or record must stay within
    // 65535 bytes and a file within 255 keys.
    file.nameLength = static_cast<uint16_t>(name.size());
    file.attributes = attributes;
    file.keyCount = static_cast<uint8_t>(keys.size());
    file.memoCount = static_cast<uint8_t>(memos.size());
    file.recordLength = static_cast<uint16_t>(recordLength);
    file.typeDescriptor = layout.data();
    // An empty list is stored as a null pointer beside its count of zero.
    file.keys = keys.empty() ? nullptr : keys.data();
    file.memos = memos.empty() ? nullptr : memos.data();
    file.record = record;
    return file;
}

// Components are 1-based field numbers of the record layout.
constexpr int16_t kCustIdFields[] = {1};            // CUSTOMER_ID
// The order of the numbers is the sort order, not the record order: 3, 2, 4 sorts by last name,
// then first name, then address.
constexpr int16_t kLastNameFields[] = {3, 2, 4};    // LASTNAME, FIRSTNAME, ADDRESS_1
constexpr int16_t kEmpNameFields[] = {1};           // NAME
constexpr int16_t kProcFields[] = {1};              // PROC
constexpr int16_t kWoNumberFields[] = {1};          // WO_NUMBER
constexpr int16_t kWoCustomerFields[] = {2};        // CUSTOMERID
constexpr int16_t kScheduledFields[] = {3, 4};      // SCHEDULED_DATE, SCHEDULED_TIME
// With the technician ahead of the time, one technician's work orders of a day lie together,
// ordered by time.
constexpr int16_t kSchedTechFields[] = {3, 7, 4};   // SCHEDULED_DATE, TECHNICIAN, SCHEDULED_TIME
// The status leads, so open work orders are neighbours in number order; the open browse depends on
// this for its range.
constexpr int16_t kWoOpenFields[] = {10, 1};        // STATUS, WO_NUMBER
constexpr int16_t kDtlWoNumberFields[] = {1, 4};    // WO_NUMBER, ITEMNUMBER
constexpr int16_t kDtlCustomerFields[] = {3, 1, 4}; // CUSTOMER_ID, WO_NUMBER, ITEMNUMBER
constexpr int16_t kDtlTechFields[] = {2, 1};        // TECHNICIAN, WO_NUMBER
// The number must stay ahead of the date: the recommendation browse fixes the first and runs
// through the second.
constexpr int16_t kRcmWorkOrderFields[] = {1, 4};   // WORKORDER_NUMBER, DATE
constexpr int16_t kRcmCustomerFields[] = {2, 4};    // CUSTOMER_ID, DATE

// These arrays hold addresses only, so the keys they name can be defined further down.
KeyDescriptor* const kCustomerKeys[] = {&CUS_CUSTIDSORT, &CUS_LASTNAMESORT};
KeyDescriptor* const kEmployeeKeys[] = {&EMP_BYNAME};
KeyDescriptor* const kProcedureKeys[] = {&PRO_PROCSORT};
KeyDescriptor* const kWorkOrderKeys[] = {&WRK_WONUMBERSORT, &WRK_CUSTOMERSORT, &WRK_SCHEDULEDSORT,
                                         &WRK_SCHEDTECH, &WRK_WOOPEN};
KeyDescriptor* const kWorkDetailKeys[] = {&WDT_WONUMBERSORT, &WDT_CUSTOMERSORT, &WDT_TECHSORT};
KeyDescriptor* const kWorkRecommendationKeys[] = {&WRC_WORKORDERSORT, &WRC_CUSTOMERSORT};
MemoDescriptor* const kWorkOrderMemos[] = {&WRK_COMMENT};

// Pairs a key, known by its address, with the spelling to show for it in messages.
struct KeyLabel {
    const KeyDescriptor* key;
    std::string_view label;
};
// Keys missing here are shown with the upper-case label of their descriptor.
constexpr std::array kMixedCaseLabels{
    KeyLabel{&CUS_CUSTIDSORT, "CUS:CustIdSort"}, KeyLabel{&PRO_PROCSORT, "PRO:ProcSort"},
    KeyLabel{&EMP_BYNAME, "EMP:ByName"},         KeyLabel{&WRK_WONUMBERSORT, "WRK:WONumberSort"},
    KeyLabel{&WRK_WOOPEN, "WRK:WOOpen"},
};

} // namespace

// constinit has the compiler fill the object in before any start-up code runs, so constant tables
// in other source files can refer to it whatever their order. It is not const, so its members can
// still change at run time.
constinit FileDeclaration CustomerFile =
    declaration(STORMBAY, "CUSTOMER", kStormbayFile, kCustomerKeys, {}, CustomerLayout,
                CUS.CUSTOMER_ID, sizeof CUS);
// The only file here on the DBASE3 driver, and the only one without keys.
constinit FileDeclaration MergeFile =
    declaration(DBASE3, "MRG", kMergeFile, {}, {}, MergeLayout, MRG.CUSTID, sizeof MRG);
constinit FileDeclaration EmployeeFile = declaration(
    STORMBAY, "EMPLOYEE", kStormbayFile, kEmployeeKeys, {}, EmployeeLayout, EMP.NAME, sizeof EMP);
constinit FileDeclaration WorkOrderFile =
    declaration(STORMBAY, "WORKORDR", kStormbayFile, kWorkOrderKeys, kWorkOrderMemos,
                WorkOrderLayout, WRK.WO_NUMBER, sizeof WRK);
// The doubled backslash is one character, so the stored name has 16: seven before the backslash,
// the backslash, the exclamation mark and seven after. WorkRecommendationFile's name begins with
// the same nine.
constinit FileDeclaration WorkDetailFile =
    declaration(STORMBAY, "WRKORDR\\!WORKDTL", kStormbayFile, kWorkDetailKeys, {}, WorkDetailLayout,
                WDT.WO_NUMBER, sizeof WDT);
constinit FileDeclaration WorkRecommendationFile =
    declaration(STORMBAY, "WRKORDR\\!WORKRCMD", kStormbayFile, kWorkRecommendationKeys, {},
                WorkRecommendationLayout, WRC.WORKORDER_NUMBER, sizeof WRC);
constinit FileDeclaration ProcedureFile = declaration(
    STORMBAY, "PROC", kStormbayFile, kProcedureKeys, {}, ProcedureLayout, PRO.PROC, sizeof PRO);

constinit KeyDescriptor CUS_CUSTIDSORT =
    key("CUS:CUSTIDSORT", kUniqueMarked, kCustIdFields, CustomerFile);
constinit KeyDescriptor CUS_LASTNAMESORT =
    key("CUS:LASTNAMESORT", kDuplicates, kLastNameFields, CustomerFile);
constinit KeyDescriptor EMP_BYNAME = key("EMP:BYNAME", kUnique, kEmpNameFields, EmployeeFile);
constinit KeyDescriptor PRO_PROCSORT =
    key("PRO:PROCSORT", kUniqueMarked, kProcFields, ProcedureFile);
constinit KeyDescriptor WRK_WONUMBERSORT =
    key("WRK:WONUMBERSORT", kUnique, kWoNumberFields, WorkOrderFile);
constinit KeyDescriptor WRK_CUSTOMERSORT =
    key("WRK:CUSTOMERSORT", kDuplicates, kWoCustomerFields, WorkOrderFile);
constinit KeyDescriptor WRK_SCHEDULEDSORT =
    key("WRK:SCHEDULEDSORT", kDuplicates, kScheduledFields, WorkOrderFile);
constinit KeyDescriptor WRK_SCHEDTECH =
    key("WRK:SCHEDTECH", kDuplicates, kSchedTechFields, WorkOrderFile);
// The status repeats across work orders, yet the key can be unique because the number is its
// second component.
constinit KeyDescriptor WRK_WOOPEN = key("WRK:WOOPEN", kUnique, kWoOpenFields, WorkOrderFile);
constinit KeyDescriptor WDT_WONUMBERSORT =
    key("WDT:WONUMBERSORT", kDuplicates, kDtlWoNumberFields, WorkDetailFile);
constinit KeyDescriptor WDT_CUSTOMERSORT =
    key("WDT:CUSTOMERSORT", kDuplicates, kDtlCustomerFields, WorkDetailFile);
constinit KeyDescriptor WDT_TECHSORT =
    key("WDT:TECHSORT", kDuplicates, kDtlTechFields, WorkDetailFile);
constinit KeyDescriptor WRC_WORKORDERSORT =
    key("WRC:WORKORDERSORT", kDuplicates, kRcmWorkOrderFields, WorkRecommendationFile);
constinit KeyDescriptor WRC_CUSTOMERSORT =
    key("WRC:CUSTOMERSORT", kDuplicates, kRcmCustomerFields, WorkRecommendationFile);

// The label length is counted by hand here, unlike the keys' lengths: four characters for "WRK:"
// and seven for "COMMENT" give 11, so it must change with the label. The buffer starts null, and
// readers must test it.
constinit MemoDescriptor WRK_COMMENT{.name = nullptr,
                                     .nameLength = 0,
                                     .label = "WRK:COMMENT",
                                     .labelLength = 11,
                                     .buffer = nullptr,
                                     .driverMemo = nullptr,
                                     .reserved = 0,
                                     .attributes = kMemoAttributes,
                                     .size = 4000};

// The array is static, so the returned span stays valid after the call. A new file must be added
// here as well, or code that walks this list will miss it.
std::span<FileDeclaration* const> applicationFiles() {
    static FileDeclaration* const all[] = {&CustomerFile,  &MergeFile,      &EmployeeFile,
                                           &WorkOrderFile, &WorkDetailFile, &WorkRecommendationFile,
                                           &ProcedureFile};
    return all;
}

// Matches by address, not by text, so a copy of a descriptor gets the fallback. WRK_WOOPEN gives
// "WRK:WOOpen" from the table, while WRK_SCHEDTECH has no entry and gives its own label,
// "WRK:SCHEDTECH".
std::string_view keyMessageLabel(const KeyDescriptor& key) {
    for (const KeyLabel& entry : kMixedCaseLabels)
        if (entry.key == &key) return entry.label;
    return {key.label, key.labelLength};
}

} // namespace qz::app
