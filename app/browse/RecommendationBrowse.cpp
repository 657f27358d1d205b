/*
 * Browses only the recommendations whose work order number equals the one in the WRK buffer. One
 * function sets the key fields and positions the file, one tells whether a record still belongs to
 * the work order, and one gives a new record its number. They read WRK.WO_NUMBER each time they
 * are called, so that buffer must keep the parent work order while the browse runs.
 */
#include "app/browse/RecommendationBrowse.h"

#include "app/browse/BrowseDefinition.h"
#include "app/browse/BrowseEngine.h"
#include "app/data/Files.h"
#include "app/data/Records.h"
#include "platform/core/FileCommands.h"

#include <climits>
#include <cstring>

namespace qz::app {
namespace {

// Compares the whole fixed width byte by byte, so padding and letter case count.
RecordStatus ofWorkOrder() {
    return std::memcmp(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER) == 0
               ? RecordStatus::InRange
               : RecordStatus::OutOfRange;
}
// DATE is the second component of WRC_WORKORDERSORT, after the number. INT32_MIN places the
// position ahead of the work order's first date, INT32_MAX behind its last, so either direction
// starts at an end of the range.
void workOrderRangeStart(bool forward) {
    std::memcpy(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
    WRC.DATE = forward ? INT32_MIN : INT32_MAX;
    files::setKeyValue(WorkRecommendationFile, WRC_WORKORDERSORT);
}
// Without the number a new record would fail the test in ofWorkOrder and not belong to this list.
void primeRecommendation() {
    std::memcpy(WRC.WORKORDER_NUMBER, WRK.WO_NUMBER, sizeof WRC.WORKORDER_NUMBER);
}

const Column kColumns[] = {
    textColumn("Procedure", 80, WRC.PROC),
    longColumn("Date", 35, WRC.DATE, "d1"),
    textColumn("Comment", 240, WRC.COMMENT),
};
// The range field has no column, so it is named here separately.
const RowField kHidden[] = {{WRC.WORKORDER_NUMBER, sizeof WRC.WORKORDER_NUMBER}};
FileDeclaration* const kFiles[] = {&WorkOrderFile, &WorkRecommendationFile};

const BrowseWindow kWindow({.name = "BRWSEWORCMND$BROWSEWINDOW",
                            .title = "Work Order Recommendations",
                            .w = 356,
                            .h = 96,
                            .font = {"Arial", 9},
                            .columns = kColumns,
                            .listTip = "Select work order recommendation line",
                            .tips = {"Add a new recommendation to this work order",
                                     "Change or View the highlighted recommendation line",
                                     "Delete the highlighted recommendation line",
                                     "Select the highlighted recommendation line",
                                     "Close this window and return to the work order update "
                                     "window"}});
const BrowseDefinition kBrowse{
    .window = &kWindow,
    .placementSection = "BrwseWORcmnd",
    .page = {.file = &WorkRecommendationFile,
             .key = &WRC_WORKORDERSORT,
             .columns = kColumns,
             .hidden = kHidden,
             .validate = &ofWorkOrder,
             .positionAtStart = &workOrderRangeStart},
    .files = kFiles,
    .locator = {LocatorDef::Kind::SingleCharacter, WRC.DATE.bytes(), sizeof WRC.DATE, true},
    .primeInsert = &primeRecommendation,
    .updateForm = "UPDTWORCMND",
};

} // namespace

const ui::WindowResource& kRecommendationBrowseWindow = kWindow.resource();

ui::Task<void> BRWSEWORCMND() {
    return runBrowse(kBrowse);
}

} // namespace qz::app
