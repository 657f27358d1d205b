/*
 * Connects operation codes to their handlers and exposes the driver to its callers. A call enters
 * at STORMBAY, which hands the operation code, declaration and arguments to the frame's dispatcher
 * together with kDriver. That constant bundles the handler table with the hooks for attaching,
 * releasing and finding a declaration's state. It also points at SBY_DRVREG, whose initializer
 * takes STORMBAY's address, so record, entry function and driver refer to one another.
 */
#include "drivers/stormbay/Stormbay.h"

#include "drivers/stormbay/SbyHandlers.h"
#include "platform/core/Operations.h"

namespace qz::sby {
namespace {

// Codes may share a handler, as OP_OPEN and OP_OPEN_2 do with opOpen.
struct OperationRow {
    uint16_t op;
    frame::Handler handler;
};

// Every operation the driver carries out; OP_SEND is the frame's, with sendOption behind it.
constexpr OperationRow kOperations[] = {
    {OP_ADD, &opAdd},
    {OP_BOF, &opBof},
    {OP_BUILD_ALL, &opBuildAll},
    {OP_APPEND, &opAppend},
    {OP_BUILD_DYNAMIC, &opBuildDynamic},
    {OP_BUILD_KEY, &opBuildKey},
    {OP_CLOSE, &opClose},
    {OP_COMMIT, &opCommit},
    {OP_COPY, &opCopy},
    {OP_CREATE, &opCreate},
    {OP_DELETE, &opDelete},
    {OP_DUPLICATE_ANY, &opDuplicateAny},
    {OP_EMPTY, &opEmpty},
    {OP_EOF, &opEof},
    {OP_GET_BY_KEY, &opGetByKey},
    {OP_GET_BY_POINTER, &opGetByPointer},
    {OP_GET_BY_KEY_POINTER, &opGetByKeyPointer},
    {OP_HOLD_NEXT, &opHoldNext},
    {OP_HOLD_NEXT_TIMED, &opHoldNextTimed},
    {OP_LOCK, &opLock},
    {OP_LOCK_TIMED, &opLockTimed},
    {OP_BEGIN_TRANSACTION, &opBeginTransaction},
    {OP_NAME, &opName},
    {OP_NEXT, &opNext},
    {OP_OPEN, &opOpen},
    {OP_PACK, &opPack},
    {OP_POINTER, &opPointer},
    {OP_KEY_POINTER, &opKeyPointer},
    {OP_END_BATCH, &opEndBatch},
    {OP_PUT, &opPut},
    {OP_PREVIOUS, &opPrevious},
    {OP_RECORDS, &opRecords},
    {OP_KEY_RECORDS, &opKeyRecords},
    {OP_RELEASE, &opRelease},
    {OP_REMOVE, &opRemove},
    {OP_RENAME, &opRename},
    {OP_ROLLBACK, &opRollback},
    {OP_SET_FILE, &opSetFile},
    {OP_SET_FILE_KEY, &opSetFileKey},
    {OP_SET_FILE_POINTER, &opSetFilePointer},
    {OP_SET_KEY, &opSetKey},
    {OP_SET_KEY_VALUE, &opSetKeyValue},
    {OP_SET_KEY_RECORD, &opSetKeyRecord},
    {OP_SET_KEY_VALUE_POINTER, &opSetKeyValuePointer},
    {OP_OPEN_2, &opOpen},
    {OP_SKIP, &opSkip},
    {OP_UNLOCK, &opUnlock},
    {OP_BYTES, &opBytes},
    {OP_PUT_POINTER, &opPutPointer},
    {OP_BEGIN_BATCH, &opBeginBatch},
    {OP_DUPLICATE_KEY, &opDuplicateKey},
    {OP_WATCH_NEXT, &opWatchNext},
    {OP_POSITION, &opPosition},
    {OP_KEY_POSITION, &opKeyPosition},
    {OP_RESET_FILE, &opResetFile},
    {OP_RESET_KEY, &opResetKey},
    {OP_NO_MEMO_NEXT, &opNoMemoNext},
    {OP_GET_BY_POSITION, &opGetByPosition},
    {OP_GET_BY_KEY_POSITION, &opGetByKeyPosition},
    {OP_CURRENT_KEY, &opCurrentKey},
};

// Enters the rows one by one, so a further operation needs only its handler and a new row in
// kOperations.
constexpr frame::HandlerTable handlerTable() {
    frame::HandlerTable table;
    for (const OperationRow& row : kOperations) table.on(row.op, row.handler);
    return table;
}

// The initializers must keep the member order of frame::Driver. SBY_DRVREG is defined further
// down, which works because only its address is taken here.
const frame::Driver kDriver{
    .registration = &SBY_DRVREG,
    .attach = &attachFile,
    .release = &releaseFile,
    .state = &frame::recordState<SbyFileRecord>,
    .afterOperation = &afterOperation,
    .options = &sendOption,
    .handlers = handlerTable(),
    .send = {},
};

} // namespace

const frame::Driver& driver() {
    return kDriver;
}

// A null driver slot gives null. Otherwise the slot must hold this driver's record, since the cast
// checks nothing; definition() then picks the open table's description or the record's own.
const SbyTableDef* tableDefinition(const FileDeclaration& file) {
    auto* rec = static_cast<SbyFileRecord*>(file.driverFile);
    return rec ? &rec->definition() : nullptr;
}

} // namespace qz::sby

extern "C" {

// constinit makes the compiler refuse an initializer that would have to run at load time, so the
// record is already filled when dynamic initializers run.
constinit const qz::frame::DriverRegistration SBY_DRVREG =
    qz::frame::stormbayRegistration(&STORMBAY);

int32_t STORMBAY(uint16_t op, qz::FileDeclaration* file, const uint8_t* args) {
    return qz::frame::dispatch(qz::sby::kDriver, op, file, args);
}
}
