/*
 * Hands the scheduler a pair of functions, one packing the record images of the application's
 * files into a single byte vector, the other unpacking them.
 */
#include "app/procedures/ThreadRecords.h"

#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "platform/ui/Scheduler.h"

#include <span>

namespace qz::app {

namespace {

std::vector<uint8_t> saveRecords() {
    std::vector<uint8_t> copy;
    for (FileDeclaration* file : applicationFiles()) {
        const std::vector<uint8_t> image = recordImage(*file);
        copy.insert(copy.end(), image.begin(), image.end());
    }
    return copy;
}

// The copy holds no names or lengths, so the files must come in the same order and with the same
// image sizes as in saveRecords.
void loadRecords(const std::vector<uint8_t>& copy) {
    std::span<const uint8_t> rest(copy);
    for (FileDeclaration* file : applicationFiles()) {
        const size_t size = recordImageSize(*file);
        // A copy that runs short, or is empty, leaves the remaining buffers as they are.
        if (rest.size() < size) return;
        restoreRecordImage(*file, rest.first(size));
        rest = rest.subspan(size);
    }
}

} // namespace

void giveEachThreadItsOwnRecords() {
    ui::setThreadCopies({&saveRecords, &loadRecords});
}

} // namespace qz::app
