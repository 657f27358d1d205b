// Another station adding work orders in the current directory through the form's numbering:
//   WorkOrderStation number COUNT     adds COUNT work orders, each as the form numbers one
//   WorkOrderStation race READY GO    reads the next number, creates READY, waits for GO, then
//                                     adds under that number, retrying as the form does
//   WorkOrderStation memo NUMBER TEXT sets the comment of a work order
// "race" prints "first=N got=M attempts=K". Exits 0 when done, else with the file error.
#include "app/data/Files.h"
#include "app/data/OpenDataFile.h"
#include "app/data/RecordImage.h"
#include "app/data/Records.h"
#include "app/data/WorkOrderNumbering.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

using namespace qz;
using namespace qz::app;

namespace {

constexpr int kMostAttempts = 300; // a user pressing Retry again and again

void primeWorkOrder() {
    clearRecord(WorkOrderFile);
    storeField(WRK.STATUS, sizeof WRK.STATUS, "Open");
}

// The form's attempts, started again as a user pressing Retry would.
int addWithRetries(int& attempts) {
    for (;;) {
        ++attempts;
        const std::vector<uint8_t> primed = recordImage(WorkOrderFile);
        const int error = addNumberedWorkOrder();
        if (error == 0) return 0;
        restoreRecordImage(WorkOrderFile, primed);
        if (error != err::DuplicateKey || attempts > kMostAttempts) return error;
    }
}

bool waitFor(const char* file) {
    for (int i = 0; i < 2000; ++i) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int run(int argc, char** argv) {
    if (argc < 3) return 100;
    const std::string_view command = argv[1];
    if (OpenDataFile(WorkOrderFile) != 0) return rt::errorCode();
    if (command == "number") {
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            primeWorkOrder();
            int attempts = 0;
            if (int e = addWithRetries(attempts)) return e;
        }
        return 0;
    }
    if (command == "race" && argc == 4) {
        primeWorkOrder();
        const std::vector<uint8_t> primed = recordImage(WorkOrderFile);
        const int64_t first = nextWorkOrderNumber();
        restoreRecordImage(WorkOrderFile, primed);
        std::fclose(std::fopen(argv[2], "w"));
        if (!waitFor(argv[3])) return 101;
        int attempts = 1;
        int error = addWorkOrderNumbered(first);
        if (error == err::DuplicateKey) {
            restoreRecordImage(WorkOrderFile, primed);
            error = addWithRetries(attempts);
        }
        if (error) return error;
        std::printf("first=%lld got=%s attempts=%d\n", static_cast<long long>(first),
                    fieldText(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER).c_str(), attempts);
        return 0;
    }
    if (command == "memo" && argc == 4) {
        storeField(WRK.WO_NUMBER, sizeof WRK.WO_NUMBER, argv[2]);
        files::get(WorkOrderFile, WRK_WONUMBERSORT);
        if (int e = rt::errorCode()) return e;
        storeField(reinterpret_cast<uint8_t*>(WRK_COMMENT.buffer), WRK_COMMENT.size, argv[3]);
        files::put(WorkOrderFile);
        return rt::errorCode();
    }
    return 100;
}

} // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    files::close(WorkOrderFile);
    if (status)
        std::fprintf(stderr, "WorkOrderStation %s: error %d\n", argc > 1 ? argv[1] : "", status);
    return status;
}
