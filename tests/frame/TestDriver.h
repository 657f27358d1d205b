#pragma once
#include "drivers/frame/Dispatch.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A small driver built from the frame over in-memory "files": each file is a list of
// fixed-width records of kRecordLength bytes, kept in one map by the declared name.
namespace qz::test {

inline constexpr uint16_t kRecordLength = 8;

struct MemoryFile {
    std::vector<std::string> records;
};

struct TestFileRecord {
    frame::FileState frame;
    std::string name;
    MemoryFile* file = nullptr;
    bool keyOrder = false;
    long position = -1; // index into the sequence; -1 before the first
    long current = -1;  // index of the current record
};

struct LoggedCall {
    uint16_t op;
    std::string file;
    uint16_t word; // the first 2-byte argument, when the operation takes one

    bool operator==(const LoggedCall&) const = default;
};

// The driver's world, reset by each test.
struct TestWorld {
    std::map<std::string, MemoryFile> files;
    std::set<std::string> lockFails;   // OP_LOCK_TIMED fails with 32 on these
    std::set<std::string> beginFails;  // OP_BEGIN_TRANSACTION fails with 56 on these
    std::set<std::string> commitFails; // OP_COMMIT fails with 5 on these
    std::vector<LoggedCall> log;       // lock, transaction, open and close calls
    int attaches = 0;
    int releases = 0;
    int afterError = 0; // the after-operation step's error
    bool throwOnRecords = false;
};
TestWorld& world();
void resetWorld();

int32_t TESTDRIVER(uint16_t op, FileDeclaration* file, const uint8_t* args);
extern const frame::DriverRegistration kTestRegistration;

// A declaration of the test driver with its own record buffer and one key.
class TestDeclaration {
public:
    explicit TestDeclaration(std::string name, uint8_t attributes = fileattr::CreateAllowed);
    ~TestDeclaration(); // releases a per-file record the test left attached
    TestDeclaration(const TestDeclaration&) = delete;
    TestDeclaration& operator=(const TestDeclaration&) = delete;

    FileDeclaration decl{};
    KeyDescriptor key{};
    uint8_t buffer[kRecordLength] = {};

    void setBuffer(std::string_view text);
    std::string bufferText() const;
    TestFileRecord* record() const { return static_cast<TestFileRecord*>(decl.driverFile); }
    uint16_t state() const { return record() ? record()->frame.state : 0; }

private:
    std::string name_;
    KeyDescriptor* keys_[1] = {&key};
};

} // namespace qz::test
