/*
 * Implements a record driver over vectors of strings, so that the frame and the file commands can
 * be tested without real files. TESTDRIVER hands each operation to frame::dispatch, which finds
 * the handler in kTestDriver's table. Handlers return an error code and leave results in
 * call.value, call.text or the record buffer. What belongs to one open file sits in its
 * TestFileRecord, while the records, the failure switches and the log are shared through world().
 * Record numbers in arguments and results count from 1, indices inside count from 0.
 */
#include "tests/frame/TestDriver.h"

#include "platform/core/Operations.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace qz::test {
namespace {

TestFileRecord& rec(frame::Call& call) {
    return call.record<TestFileRecord>();
}

void log(frame::Call& call, uint16_t word = 0) {
    world().log.push_back({call.op, rec(call).name, word});
}

// The record indices in the sequence's order.
std::vector<long> order(const TestFileRecord& r) {
    // Starts as 0, 1, 2 and is sorted by record text only in key order: a, c, b gives 0, 2, 1. The
    // stable sort keeps equal records in file order.
    std::vector<long> indices(r.file->records.size());
    std::iota(indices.begin(), indices.end(), 0);
    if (r.keyOrder)
        std::stable_sort(indices.begin(), indices.end(),
                         [&](long a, long b) { return r.file->records[a] < r.file->records[b]; });
    return indices;
}

std::string bufferOf(const frame::Call& call) {
    return std::string(reinterpret_cast<const char*>(call.file->record), kRecordLength);
}

// The reading handlers end here, so the buffer and the current record change together. A bad
// index, including the -1 made from record number 0, leaves both untouched.
int readRecord(frame::Call& call, long index) {
    TestFileRecord& r = rec(call);
    if (index < 0 || index >= static_cast<long>(r.file->records.size())) return err::RecordNotFound;
    std::memcpy(call.file->record, r.file->records[index].data(), kRecordLength);
    r.current = index;
    return err::None;
}

int open(frame::Call& call) {
    const uint16_t mode = call.args.word();
    // Logged before the checks, so a failed open shows up in the log as well.
    log(call, mode);
    TestFileRecord& r = rec(call);
    if (r.name.empty()) return err::BadName;
    auto found = world().files.find(r.name);
    if (found == world().files.end()) return err::NotFound;
    // Map elements stay where they are when other files are added, so the pointer holds until the
    // world is replaced.
    r.file = &found->second;
    return err::None;
}

int close(frame::Call& call) {
    log(call);
    rec(call).file = nullptr;
    return err::None;
}

int create(frame::Call& call) {
    if (!(call.file->attributes & fileattr::CreateAllowed)) return err::CreateNotAllowed;
    // A file that already has this name is replaced by an empty one.
    world().files[rec(call).name] = MemoryFile{};
    return err::None;
}

int buildAll(frame::Call& call) {
    log(call);
    return err::None;
}

int setFile(frame::Call& call) {
    rec(call).keyOrder = false;
    rec(call).position = -1;
    return err::None;
}

// The key is taken from the arguments, but the order is the same for any key: by the whole record
// text.
int setKey(frame::Call& call) {
    call.args.key();
    rec(call).keyOrder = true;
    rec(call).position = -1;
    return err::None;
}

// Moves one place and reads there. Position -1 means no place yet: with three records next goes to
// 0, and previous starts from 3 and goes to 2. Past either end the position stays, so after a
// failed next at 2, previous reads 1. The order is rebuilt at each step, so adding or deleting
// records can shift what a position refers to.
int step(frame::Call& call, long direction) {
    TestFileRecord& r = rec(call);
    const std::vector<long> seq = order(r);
    long at = r.position < 0 && direction < 0 ? static_cast<long>(seq.size()) : r.position;
    at += direction;
    if (at < 0 || at >= static_cast<long>(seq.size())) return err::NoRecord;
    r.position = at;
    return readRecord(call, seq[at]);
}

int next(frame::Call& call) {
    return step(call, 1);
}
int previous(frame::Call& call) {
    return step(call, -1);
}

// Works out the same target as step but does not move; the value is 1 when no record is there.
// Sorting does not change the count, so the order is not needed. An empty file gives 1 both ways.
int peek(frame::Call& call, long direction) {
    const TestFileRecord& r = rec(call);
    const long size = static_cast<long>(r.file->records.size());
    const long at = (r.position < 0 && direction < 0 ? size : r.position) + direction;
    call.value = at < 0 || at >= size ? 1 : 0;
    return err::None;
}

int eof(frame::Call& call) {
    return peek(call, 1);
}
int bof(frame::Call& call) {
    return peek(call, -1);
}

// Searches for the full eight bytes of the buffer in file order. Only the current record changes,
// not the sequence position, so a later next goes on from where the sequence was.
int getByKey(frame::Call& call) {
    call.args.key();
    const auto& records = rec(call).file->records;
    const auto found = std::find(records.begin(), records.end(), bufferOf(call));
    if (found == records.end()) return err::RecordNotFound;
    return readRecord(call, found - records.begin());
}

int getByPointer(frame::Call& call) {
    return readRecord(call, call.args.long32() - 1);
}

int duplicateAny(frame::Call& call) {
    const auto& records = rec(call).file->records;
    call.value = std::count(records.begin(), records.end(), bufferOf(call)) > 0 ? 1 : 0;
    return err::None;
}

// Borrows the duplicate check, which leaves its answer in call.value; on success that is 0. The
// new record is appended and becomes current.
int add(frame::Call& call) {
    duplicateAny(call);
    if (call.value) return err::DuplicateKey;
    rec(call).file->records.push_back(bufferOf(call));
    rec(call).current = static_cast<long>(rec(call).file->records.size()) - 1;
    return err::None;
}

// Needs a current record, because current is used directly as the index.
int put(frame::Call& call) {
    rec(call).file->records[rec(call).current] = bufferOf(call);
    return err::None;
}

int erase(frame::Call& call) {
    auto& records = rec(call).file->records;
    records.erase(records.begin() + rec(call).current);
    // The old index would now mean the record that followed the deleted one.
    rec(call).current = -1;
    return err::None;
}

int records(frame::Call& call) {
    // Lets a test make a handler throw instead of returning an error code.
    if (world().throwOnRecords) throw std::bad_alloc();
    call.value = static_cast<int32_t>(rec(call).file->records.size());
    return err::None;
}

int bytes(frame::Call& call) {
    const bool current = call.state().state & frame::ST_CURRENT;
    call.value = current ? kRecordLength
                         : kRecordLength * static_cast<int32_t>(rec(call).file->records.size());
    return err::None;
}

int name(frame::Call& call) {
    call.text = rec(call).name;
    return err::None;
}

// With no current record, current is -1 and the text is "0".
int position(frame::Call& call) {
    call.text = std::to_string(rec(call).current + 1);
    return err::None;
}

int resetFile(frame::Call& call) {
    rec(call).keyOrder = false;
    // One is taken off to get an index and one more to stand before it, so the following next
    // reads the record itself: "2" gives 0 and next goes to 1.
    rec(call).position = std::atol(call.operand.c_str()) - 2;
    return err::None;
}

int getByPosition(frame::Call& call) {
    if (call.operand == "fail") return call.driverError(-225, "Record out of range");
    return readRecord(call, std::atol(call.operand.c_str()) - 1);
}

// The key variants take their key first; positions are the same record numbers.
int keyPosition(frame::Call& call) {
    call.args.key();
    return position(call);
}

int resetKey(frame::Call& call) {
    call.args.key();
    resetFile(call);
    // Has to come after resetFile, which switches back to file order.
    rec(call).keyOrder = true;
    return err::None;
}

int getByKeyPosition(frame::Call& call) {
    call.args.key();
    return getByPosition(call);
}

// Serves OP_LOCK and OP_UNLOCK; the logged operation code tells them apart.
int lock(frame::Call& call) {
    log(call);
    return err::None;
}

int lockTimed(frame::Call& call) {
    // The word is logged even when the lock is then refused.
    log(call, call.args.word());
    return world().lockFails.count(rec(call).name) ? err::FileLocked : err::None;
}

// Begin and commit fail for the files named in world(); a rollback always succeeds here.
int transactionStep(frame::Call& call) {
    log(call);
    if (call.op == OP_BEGIN_TRANSACTION && world().beginFails.count(rec(call).name))
        return err::InTransaction;
    if (call.op == OP_COMMIT && world().commitFails.count(rec(call).name)) return err::AccessDenied;
    return err::None;
}

int afterOperation(frame::Call&) {
    return world().afterError;
}

// Returning false means the operand is not one of this driver's, and then error is left unset.
bool options(frame::Call& call, int& error) {
    if (call.operand != "PING") return false;
    call.text = "PONG";
    call.value = 7;
    error = err::None;
    return true;
}

// Fills a newly attached record from the declaration. BADATTACH fails before the count, so
// attaches holds successes only. An empty name passes here and is refused by open.
int build(TestFileRecord& r, FileDeclaration& file) {
    r.name = std::string(clip(std::string_view(file.name, file.nameLength)));
    if (r.name == "BADATTACH") return err::BadTypeDescriptor;
    ++world().attaches;
    return err::None;
}

void release(FileDeclaration* file) {
    ++world().releases;
    frame::releaseRecord<TestFileRecord>(file);
}

// Only the address of kTestRegistration is taken, so it does not matter that it is defined further
// down. Several codes share a handler, and those that must differ look at call.op.
const frame::Driver kTestDriver{
    .registration = &kTestRegistration,
    .attach = &frame::attachRecord<TestFileRecord, &build>,
    .release = &release,
    .state = &frame::recordState<TestFileRecord>,
    .afterOperation = &afterOperation,
    .options = &options,
    .handlers = frame::HandlerTable()
                    .on(OP_OPEN, &open)
                    .on(OP_OPEN_2, &open)
                    .on(OP_CLOSE, &close)
                    .on(OP_CREATE, &create)
                    .on(OP_BUILD_ALL, &buildAll)
                    .on(OP_SET_FILE, &setFile)
                    .on(OP_SET_KEY, &setKey)
                    .on(OP_SET_KEY_VALUE, &setKey)
                    .on(OP_NEXT, &next)
                    .on(OP_PREVIOUS, &previous)
                    .on(OP_EOF, &eof)
                    .on(OP_BOF, &bof)
                    .on(OP_GET_BY_KEY, &getByKey)
                    .on(OP_GET_BY_POINTER, &getByPointer)
                    .on(OP_DUPLICATE_ANY, &duplicateAny)
                    .on(OP_ADD, &add)
                    .on(OP_PUT, &put)
                    .on(OP_DELETE, &erase)
                    .on(OP_RECORDS, &records)
                    .on(OP_BYTES, &bytes)
                    .on(OP_NAME, &name)
                    .on(OP_POSITION, &position)
                    .on(OP_RESET_FILE, &resetFile)
                    .on(OP_GET_BY_POSITION, &getByPosition)
                    .on(OP_KEY_POSITION, &keyPosition)
                    .on(OP_RESET_KEY, &resetKey)
                    .on(OP_GET_BY_KEY_POSITION, &getByKeyPosition)
                    .on(OP_LOCK, &lock)
                    .on(OP_LOCK_TIMED, &lockTimed)
                    .on(OP_UNLOCK, &lock)
                    .on(OP_BEGIN_TRANSACTION, &transactionStep)
                    .on(OP_COMMIT, &transactionStep)
                    .on(OP_ROLLBACK, &transactionStep),
    .send = {},
};

} // namespace

const frame::DriverRegistration kTestRegistration = frame::stormbayRegistration(&TESTDRIVER);

TestWorld& world() {
    static TestWorld w;
    return w;
}

// Also drops the files, so a record still attached as open must not be used afterwards.
void resetWorld() {
    world() = TestWorld{};
}

int32_t TESTDRIVER(uint16_t op, FileDeclaration* file, const uint8_t* args) {
    return frame::dispatch(kTestDriver, op, file, args);
}

// The declaration keeps pointers into this object, to the name, the keys and the buffer, and the
// key points back to it. That is why the class cannot be copied and name_ must not change.
TestDeclaration::TestDeclaration(std::string name, uint8_t attributes) : name_(std::move(name)) {
    decl.entry = &TESTDRIVER;
    decl.name = name_.data();
    decl.nameLength = static_cast<uint16_t>(name_.size());
    decl.attributes = attributes;
    decl.keyCount = 1;
    decl.recordLength = kRecordLength;
    decl.keys = keys_;
    decl.record = buffer;
    key.file = &decl;
}

TestDeclaration::~TestDeclaration() {
    // Bypasses the driver's release function, so world().releases does not count it.
    if (decl.driverFile) frame::releaseRecord<TestFileRecord>(&decl);
}

void TestDeclaration::setBuffer(std::string_view text) {
    // The rest of the field is filled with blanks, so the buffer compares equal to stored records.
    storeField(buffer, kRecordLength, text);
}

std::string TestDeclaration::bufferText() const {
    return fieldText(buffer, kRecordLength);
}

} // namespace qz::test
