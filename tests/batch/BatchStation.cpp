// Another station on the data files of the current directory, for tests of the batch processes
// that need a second process:
//   BatchStation read-work-orders STOPFILE   reads every work order in record order, pass after
//                                            pass, until STOPFILE exists; prints the passes
//   BatchStation hold-merge STOPFILE         keeps MRG.DBF open (shared) until STOPFILE exists
// Prints "ready" once the file is open. Exits 0 when done, else with the file error.
#include "app/data/Files.h"
#include "platform/core/FileCommands.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace qz;

namespace {

// A declaration of its own, as another program has.
struct OwnFile {
    explicit OwnFile(const FileDeclaration& file) : decl(file), buffer(file.recordLength, ' ') {
        decl.record = buffer.data();
        decl.driverFile = nullptr;
    }
    FileDeclaration decl;
    std::vector<uint8_t> buffer;
};

bool stopped(const char* stopFile) {
    return std::filesystem::exists(stopFile);
}

int readWorkOrders(const char* stopFile) {
    OwnFile orders(app::WorkOrderFile);
    files::open(orders.decl, access::ReadWrite | access::DenyNone);
    if (const int e = rt::errorCode()) return e;
    std::puts("ready");
    std::fflush(stdout);
    long passes = 0;
    while (!stopped(stopFile)) {
        files::setFile(orders.decl);
        long records = 0;
        for (;;) {
            files::next(orders.decl);
            if (rt::errorCode() != 0) break;
            ++records;
        }
        if (rt::errorCode() != err::NoRecord) return rt::errorCode();
        std::printf("pass %ld: %ld records\n", ++passes, records);
        std::fflush(stdout);
    }
    files::close(orders.decl);
    return 0;
}

int holdMerge(const char* stopFile) {
    OwnFile merge(app::MergeFile);
    files::open(merge.decl, access::ReadWrite | access::DenyNone);
    if (const int e = rt::errorCode()) return e;
    std::puts("ready");
    std::fflush(stdout);
    while (!stopped(stopFile)) usleep(10000);
    files::close(merge.decl);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 100;
    const std::string_view command = argv[1];
    const int status = command == "read-work-orders" ? readWorkOrders(argv[2])
                       : command == "hold-merge"     ? holdMerge(argv[2])
                                                     : 100;
    if (status) std::fprintf(stderr, "BatchStation %s: error %d\n", argv[1], status);
    return status;
}
