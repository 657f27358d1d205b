/*
 * Derives the next work order number from the last key entry and adds the buffered order under it.
 * Reading that entry overwrites the work order buffer, so addNumberedWorkOrder saves and restores
 * the image around it.
 */
#include "app/data/WorkOrderNumbering.h"

#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace qz::app {

std::string workOrderNumberText(int64_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*lld", int(sizeof WRK.WO_NUMBER),
                  static_cast<long long>(number));
    return text;
}

int64_t workOrderNumberValue(std::string_view text) {
    // For a text of blanks only the search returns npos, and the minimum turns that into removing
    // everything.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // from_chars accepts a minus sign but not a plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

int64_t nextWorkOrderNumber() {
    files::setKey(WorkOrderFile, WRK_WONUMBERSORT);
    files::previous(WorkOrderFile);
    if (rt::errorCode() != 0) return 1;
    return workOrderNumberValue(fieldText(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER)) + 1;
}

int addWorkOrderNumbered(int64_t number) {
    storeField(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER, workOrderNumberText(number));
    files::add(WorkOrderFile);
    return rt::errorCode();
}

int addNumberedWorkOrder() {
    // Taken before the lookup; otherwise the new order would carry the last order's fields and
    // memo.
    const std::vector<uint8_t> primed = recordImage(WorkOrderFile);
    const int64_t number = nextWorkOrderNumber();
    restoreRecordImage(WorkOrderFile, primed);
    return addWorkOrderNumbered(number);
}

} // namespace qz::app
