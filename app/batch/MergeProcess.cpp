#include "app/batch/MergeProcess.h"

#include "app/batch/MergeRow.h"
#include "app/batch/MergeSelection.h"
#include "app/batch/SlicedWalk.h"
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/UseCounts.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/CallWords.h"
#include "platform/core/FileCommands.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <cstring>
#include <string_view>

namespace qz::app {

namespace {

constexpr int kOpenError = 30;
constexpr char kMergeLabel[] = "Merge File";
// A fresh merge file is made under this name and then takes the place of MRG.DBF.
constexpr char kFreshName[] = "MRG.$$$";
constexpr char kMergeFileName[] = "MRG.DBF";

FileDeclaration* const kMergeFiles[] = {&CustomerFile, &MergeFile, &WorkOrderFile,
                                        &WorkRecommendationFile};

template <size_t N> bool sameText(const uint8_t (&a)[N], const uint8_t (&b)[N]) {
    return equalFixed(upper({reinterpret_cast<const char*>(a), N}),
                      upper({reinterpret_cast<const char*>(b), N}));
}

// When another program holds MRG.DBF it cannot be emptied in place: an empty file made under
// another name replaces it, so this run's rows are the only ones the folder's MRG.DBF holds.
void replaceMergeFile() {
    FileDeclaration fresh = MergeFile;
    fresh.name = kFreshName;
    fresh.nameLength = uint16_t(std::strlen(kFreshName));
    fresh.driverFile = nullptr;
    fileIo().remove(kFreshName);
    files::create(fresh);
    if (rt::errorCode() != err::None) return;
    // The other program keeps the file it opened; the folder's name goes to the fresh one.
    if (fileIo().remove(kMergeFileName) == 0) fileIo().rename(kFreshName, kMergeFileName);
}

// Opens MRG alone and empties it; a file that is missing is created empty. When that fails
// the message names the error and a fresh file takes its place. False when another merge of
// this program is still writing the file: this run then writes nothing, rather than mixing
// its rows into that run's or taking the file from under it.
ui::Task<bool> emptyMergeFile() {
    const bool inUse = useCount(MergeFile) > 0;
    if (inUse)
        rt::setError(err::AlreadyOpen);
    else
        files::open(MergeFile, kMergeAccess);
    const bool missing = rt::errorCode() == err::NotFound;
    if (missing) files::create(MergeFile);
    const bool opened = !inUse && !missing && rt::errorCode() == err::None;
    if (opened) files::empty(MergeFile);
    if (rt::errorCode() != err::None) {
        auto warning = ShowWarning(kOpenError, kMergeLabel, "", "", "");
        co_await warning;
        if (opened) files::close(MergeFile);
        if (inUse) co_return false;
        replaceMergeFile();
    } else if (opened) {
        files::close(MergeFile);
    }
    co_return true;
}

class Merge : public SlicedWalk {
public:
    ui::Task<int> run();

private:
    bool start() override { return true; }
    ui::Task<void> slice() override;
    void chooseWorkOrder(bool& adcSeen);
    void chooseRecommendation();
};

// The first of the customer's work orders that passes; a cleared buffer when none does.
void Merge::chooseWorkOrder(bool& adcSeen) {
    adcSeen = false;
    clearRecord(WorkOrderFile);
    std::memcpy(WRK.CUSTOMERID, CUS.CUSTOMER_ID, sizeof WRK.CUSTOMERID);
    files::setKeyValue(WorkOrderFile, WRK_CUSTOMERSORT);
    for (;;) {
        files::next(WorkOrderFile);
        if (rt::errorCode() != 0 || !sameText(WRK.CUSTOMERID, CUS.CUSTOMER_ID)) break;
        if (WRK.ADC) adcSeen = true;
        if (workOrderSelected(WRK, adcSeen)) return;
    }
    clearRecord(WorkOrderFile);
}

// The chosen work order's first recommendation in the date range, from the lowest date.
void Merge::chooseRecommendation() {
    const WorkOrderRecord order = WRK;
    clearRecord(WorkRecommendationFile);
    if (fieldText(order.WO_NUMBER, sizeof order.WO_NUMBER).empty()) return;
    std::memcpy(WRC.WORKORDER_NUMBER, order.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
    WRC.DATE = 0;
    files::setKeyValue(WorkRecommendationFile, WRC_WORKORDERSORT);
    for (;;) {
        files::next(WorkRecommendationFile);
        if (rt::errorCode() != 0 || !sameText(WRC.WORKORDER_NUMBER, order.WO_NUMBER)) break;
        if (recommendationSelected(WRC)) return;
    }
    clearRecord(WorkRecommendationFile);
}

// Customers until the slice has read its quota; a selected one gets its row.
ui::Task<void> Merge::slice() {
    while (slices_.tickOpen()) {
        if (!readCounted(CustomerFile)) {
            finish();
            co_return;
        }
        if (!customerSelected(CUS)) continue;
        bool adcSeen = false;
        chooseWorkOrder(adcSeen);
        chooseRecommendation();
        if (!adcAllows(adcSeen)) continue;
        buildMergeRow(CUS, WRK, WRC, MRG);
        files::add(MergeFile);
        if (rt::errorCode() != 0) {
            auto failed = writeFailed("Add", kMergeLabel);
            co_await failed;
            co_return;
        }
        response_ = 2;
    }
}

ui::Task<int> Merge::run() {
    CallRequest = 0;
    CallResponse = 0;
    useFile(CustomerFile);
    auto emptying = emptyMergeFile();
    const bool emptied = co_await emptying;
    if (!emptied) {
        leaveFile(CustomerFile);
        CallResponse = 2;
        co_return 1;
    }
    useFile(MergeFile);
    useFile(WorkOrderFile);
    useFile(WorkRecommendationFile);
    auto walked = walk(CustomerFile, "Creating Merge Data File");
    co_await walked;
    for (FileDeclaration* file : kMergeFiles) leaveFile(*file);
    CallResponse = response_ ? response_ : 2;
    co_return status_;
}

} // namespace

ui::Task<int> runMerge() {
    Merge process;
    auto run = process.run();
    co_return co_await run;
}

ui::Task<void> BTCHMERGE() {
    auto run = runMerge();
    co_await run;
}

} // namespace qz::app
