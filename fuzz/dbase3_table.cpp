// Takes arbitrary bytes for a table with its index and memo file, split by two lengths in front
// (16 bits each, little-endian: the DBF's bytes, the NDX's bytes; the rest is the DBT). The
// data tool checks, dumps and rebuilds them; the dBase III driver imports the table with its
// index, reads every record with its memos, and changes, adds and deletes records.
#include "drivers/dbase3/Dbase3.h"
#include "fuzz/InputFiles.h"
#include "platform/core/ArgList.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "tools/qzdata/Commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qz;

constexpr uint32_t MaxRecordsRead = 300;

const std::string& folder() {
    static const std::string path = qz::fuzz::scratchPath("db3", true);
    return path;
}

std::string fileNamed(const char* extension) {
    return folder() + "/FUZZ." + extension;
}

// The input split into the three files.
void writeFiles(const uint8_t* data, size_t size) {
    size_t at = std::min<size_t>(size, 4);
    size_t lengths[2] = {};
    if (size >= 4) lengths[0] = data[0] | data[1] << 8, lengths[1] = data[2] | data[3] << 8;
    const char* extensions[] = {"DBF", "NDX"};
    for (int i = 0; i < 2; ++i) {
        const size_t length = std::min(lengths[i], size - at);
        qz::fuzz::writeInputFile(fileNamed(extensions[i]), data + at, length);
        at += length;
    }
    qz::fuzz::writeInputFile(fileNamed("DBT"), data + at, size - at);
}

// The import's file requests: first the table, then its one index.
int answerRequest(rt::FileRequest& request) {
    const bool several = request.flags & rt::filerequest::Several;
    const std::string answer = several ? folder() + '\0' + "FUZZ.NDX" + '\0' : fileNamed("DBF");
    if (request.nameSize <= answer.size() + 1) return 37;
    std::memcpy(request.name, answer.data(), answer.size());
    request.name[answer.size()] = '\0';
    if (request.options && request.optionsSize) request.options[0] = '\0';
    return 0;
}

int call(FileDeclaration& decl, uint16_t op, const ArgPacker& args = {}) {
    rt::clearError();
    DBASE3(op, &decl, args.data());
    return rt::errorCode();
}

int send(FileDeclaration& decl, std::string_view text) {
    rt::clearError();
    rt::pushOperand(text);
    DBASE3(OP_SEND, &decl, nullptr);
    rt::takeResult();
    return rt::errorCode();
}

void throughDriver() {
    static const uint8_t layout[2] = {22, 0};
    std::vector<uint8_t> record(db3::kMaxRecordLength);
    FileDeclaration decl{};
    decl.entry = &DBASE3;
    decl.name = "";
    decl.recordLength = db3::kMaxRecordLength; // room for any imported record
    decl.typeDescriptor = layout;
    decl.record = record.data();
    if (send(decl, "IMPORTFILE") == 0 &&
        call(decl, OP_OPEN, ArgPacker().word(access::ReadWrite | access::DenyNone)) == 0) {
        call(decl, OP_SET_FILE);
        for (uint32_t n = 0; n < MaxRecordsRead && call(decl, OP_NEXT) == 0; ++n) {
        }
        if (call(decl, OP_GET_BY_POINTER, ArgPacker().long32(1)) == 0) {
            call(decl, OP_PUT);
            call(decl, OP_ADD);
            call(decl, OP_DELETE);
        }
        call(decl, OP_CLOSE);
    }
    if (decl.driverFile) send(decl, "FREEFILE");
}

void run(qzdata::Command command) {
    const std::string name = fileNamed("DBF");
    const std::string_view args[] = {name};
    static_cast<void>(command(args));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        rt::dialogService().chooseFile = &answerRequest;
        return true;
    }();
    (void)ready;
    writeFiles(data, size);
    run(&qzdata::checkDbf);
    run(&qzdata::dumpDbf);
    run(&qzdata::rebuildDbf);
    run(&qzdata::checkDbf);
    writeFiles(data, size);
    throughDriver();
    for (const char* extension : {"DBF", "NDX", "DBT"}) std::remove(fileNamed(extension).c_str());
    return 0;
}
