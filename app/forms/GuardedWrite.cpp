/*
 * Changes or deletes one record inside a transaction, after finding it again by a saved key
 * position. A table gives for each file the key of that position, the files a delete involves, the
 * name for messages and, for some, a rule that runs before the erase. The update writes only when
 * the stored record still equals the image the caller started from. Rules work through the global
 * record buffers, so they depend on the record being deleted staying in its own buffer. Both
 * writes return 0 once committed and 1 after a message has been shown.
 */
#include "app/forms/GuardedWrite.h"

#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/ShowWarning.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"

#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace qz::app {
namespace {

constexpr uint16_t kTransactionWait = 2; // seconds

// A referential rule runs inside the delete transaction: 0 lets the delete go ahead.
using ReferentialRule = ui::Task<int> (*)();

// The position key serves both to take a position and to read by it, so the two always match. The
// delete files must include those the rule reads, not just those it deletes from.
struct FileGuard {
    FileDeclaration* file;
    KeyDescriptor* positionKey;
    std::span<FileDeclaration* const> deleteFiles;
    ReferentialRule rule; // nullptr: none
    const char* name;     // how messages name the file
};

// A customer stays while any work order refers to it.
ui::Task<int> customerRule() {
    // Next delivers the first work order at or after the customer's key, which may belong to
    // someone else. If customer B has no orders, the read may stop at one of customer C; the
    // comparison then differs and the delete goes ahead.
    clearRecord(WorkOrderFile);
    std::memcpy(WRK.CUSTOMERID, CUS.CUSTOMER_ID, sizeof WRK.CUSTOMERID);
    files::setKeyValue(WorkOrderFile, WRK_CUSTOMERSORT);
    files::next(WorkOrderFile);
    if (rt::errorCode() != 0 ||
        std::memcmp(WRK.CUSTOMERID, CUS.CUSTOMER_ID, sizeof WRK.CUSTOMERID) != 0)
        co_return 0;
    auto box = ShowWarning(13, "WRKORDR", "", "", "");
    co_await box;
    co_return 1;
}

// Deletes every record of a child file that the key sequence from the record buffer reaches
// while belongsToOrder holds; 1 (after message 17) when a delete fails.
ui::Task<int> deleteChildren(FileDeclaration& child, KeyDescriptor& key, bool (*belongsToOrder)()) {
    // The caller fills the key fields first. The loop ends with 0 at the first record of another
    // order or past the last record, so an order without children also gives 0.
    files::setKeyValue(child, key);
    for (;;) {
        files::next(child);
        if (rt::errorCode() != 0 || !belongsToOrder()) co_return 0;
        files::erase(child);
        if (rt::errorCode() != 0) {
            auto box = ShowWarning(17, "WRKORDR", "", "", "");
            co_await box;
            co_return 1;
        }
    }
}

bool detailOfOrder() {
    return std::memcmp(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER) == 0;
}
bool recommendationOfOrder() {
    return std::memcmp(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER) == 0;
}

// A work order takes its detail lines and recommendations with it.
ui::Task<int> workOrderRule() {
    // The order number in WRK steers both passes, so nothing here may read into that buffer. Only
    // the child buffers are cleared and filled.
    clearRecord(WorkDetailFile);
    std::memcpy(WDT.WO_NUMBER, WRK.WO_NUMBER, sizeof WDT.WO_NUMBER);
    WDT.ITEMNUMBER = 0;
    auto details = deleteChildren(WorkDetailFile, WDT_WONUMBERSORT, &detailOfOrder);
    // The details may be partly deleted at this point; the nonzero result makes GuardedDelete roll
    // them back.
    if (co_await details) co_return 1;
    clearRecord(WorkRecommendationFile);
    std::memcpy(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
    // The lowest value a 32-bit date can hold, so that in ascending order the sequence starts
    // ahead of the order's first recommendation.
    WRC.DATE = INT32_MIN;
    auto recommendations =
        deleteChildren(WorkRecommendationFile, WRC_WORKORDERSORT, &recommendationOfOrder);
    co_return co_await recommendations;
}

// Work orders are listed although a customer delete removes none: the rule reads them.
FileDeclaration* const kCustomerDeleteFiles[] = {&CustomerFile, &WorkOrderFile};
FileDeclaration* const kEmployeeDeleteFiles[] = {&EmployeeFile};
FileDeclaration* const kProcedureDeleteFiles[] = {&ProcedureFile};
FileDeclaration* const kDetailDeleteFiles[] = {&WorkDetailFile};
FileDeclaration* const kWorkOrderDeleteFiles[] = {&WorkOrderFile, &WorkDetailFile,
                                                  &WorkRecommendationFile};
FileDeclaration* const kRecommendationDeleteFiles[] = {&WorkRecommendationFile};

// A file that gets an update form needs a row here, or guardOf ends in rt::fatal.
const FileGuard kGuards[] = {
    {&CustomerFile, &CUS_CUSTIDSORT, kCustomerDeleteFiles, &customerRule, "CUSTOMER"},
    {&EmployeeFile, &EMP_BYNAME, kEmployeeDeleteFiles, nullptr, "Employee"},
    {&ProcedureFile, &PRO_PROCSORT, kProcedureDeleteFiles, nullptr, "Proc"},
    {&WorkDetailFile, &WDT_WONUMBERSORT, kDetailDeleteFiles, nullptr, "WRKDTL"},
    {&WorkOrderFile, &WRK_WONUMBERSORT, kWorkOrderDeleteFiles, &workOrderRule, "WRKORDR"},
    {&WorkRecommendationFile, &WRC_WORKORDERSORT, kRecommendationDeleteFiles, nullptr, "WRKRCMND"},
};

const FileGuard& guardOf(const FileDeclaration& file) {
    for (const FileGuard& g : kGuards)
        if (g.file == &file) return g;
    rt::fatal("guarded write asked for a file without an update form");
}

// The files of a delete transaction are open while it runs: the rule reads and deletes in
// files that the form's caller may not have opened.
class UsingFiles {
public:
    // As a local of the coroutine it keeps the files in use across the awaits and releases them on
    // whichever co_return is taken.
    explicit UsingFiles(std::span<FileDeclaration* const> files) : files_(files) {
        for (FileDeclaration* f : files_) useFile(*f);
    }
    ~UsingFiles() {
        for (FileDeclaration* f : files_) leaveFile(*f);
    }
    // A copy would leave the files a second time without having used them.
    UsingFiles(const UsingFiles&) = delete;
    UsingFiles& operator=(const UsingFiles&) = delete;

private:
    std::span<FileDeclaration* const> files_;
};

} // namespace

std::string recordPosition(FileDeclaration& file) {
    return files::keyPosition(file, *guardOf(file).positionKey);
}

void rereadRecord(FileDeclaration& file, std::string_view position) {
    files::getByKeyPosition(file, *guardOf(file).positionKey, position);
}

// The position is passed by value, so the coroutine has its own copy while it is suspended. The
// reference image is only a pointer and must stay valid until the task ends.
ui::Task<int> GuardedUpdate(FileDeclaration& file, std::string position, const uint8_t* reference,
                            size_t length) {
    const FileGuard& guard = guardOf(file);
    // The read by position overwrites the buffer, so the user's edits are set aside before it.
    const std::vector<uint8_t> edited = recordImage(file);
    FileDeclaration* const only[] = {&file};
    if (files::beginTransaction(only, kTransactionWait) != 0) {
        auto box = ShowWarning(15, guard.name, "", "", "");
        co_await box;
        // No rollback here, because no transaction was started.
        co_return 1;
    }
    files::getByKeyPosition(file, *guard.positionKey, position);
    if (rt::errorCode() != 0) {
        auto box = ShowWarning(15, "Record Changed/Deleted by Another Station", "", "", "");
        co_await box;
        files::rollback(only);
        co_return 1;
    }
    const std::vector<uint8_t> stored = recordImage(file);
    // One differing byte is enough to refuse the write, even in a field the user did not touch.
    if (stored.size() != length || std::memcmp(stored.data(), reference, length) != 0) {
        auto box = ShowWarning(15, "Record Changed by Another Station", "", "", "");
        co_await box;
        files::rollback(only);
        files::getByKeyPosition(file, *guard.positionKey, position);
        co_return 1;
    }
    // The read has made the stored record current; the edits now replace its contents in the
    // buffer, and put writes them to that record.
    restoreRecordImage(file, edited);
    files::put(file);
    if (rt::errorCode() != 0) {
        auto box = ShowWarning(15, guard.name, "", "", "");
        co_await box;
        files::rollback(only);
        co_return 1;
    }
    // A commit that fails leaves nothing saved; saying so keeps the form open.
    if (files::commit(only) != 0) {
        auto box = ShowWarning(15, guard.name, "", "", "");
        co_await box;
        co_return 1;
    }
    co_return 0;
}

ui::Task<int> GuardedDelete(FileDeclaration& file, std::string position) {
    const FileGuard& guard = guardOf(file);
    // Declared before the transaction begins, so the files are released only after the commit or
    // rollback.
    UsingFiles inUse(guard.deleteFiles);
    if (files::beginTransaction(guard.deleteFiles, kTransactionWait) != 0) {
        auto box = ShowWarning(17, guard.name, "", "", "");
        co_await box;
        co_return 1;
    }
    files::getByKeyPosition(file, *guard.positionKey, position);
    if (guard.rule) {
        // A rule that returns nonzero has already shown its message. The rollback also brings back
        // child records it had deleted.
        auto rule = guard.rule();
        if (co_await rule) {
            files::rollback(guard.deleteFiles);
            co_return 1;
        }
    }
    files::erase(file);
    if (rt::errorCode() != 0) {
        auto box = ShowWarning(17, guard.name, "", "", "");
        co_await box;
        files::rollback(guard.deleteFiles);
        co_return 1;
    }
    if (files::commit(guard.deleteFiles) != 0) {
        auto box = ShowWarning(17, guard.name, "", "", "");
        co_await box;
        co_return 1;
    }
    co_return 0;
}

} // namespace qz::app
