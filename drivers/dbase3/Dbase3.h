#pragma once
#include "drivers/dbase3/DbfTable.h"
#include "drivers/dbase3/Expr.h"
#include "drivers/frame/DeclarationParts.h"
#include "drivers/frame/Dispatch.h"
#include "drivers/frame/FileState.h"
#include "drivers/frame/Registration.h"
#include "drivers/frame/TypeDescriptor.h"
#include "platform/core/Declarations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The dBase III driver library's exports: the registration record and the entry function.
extern "C" {
extern const qz::frame::DriverRegistration DB3$DRVREG;
int32_t DBASE3(uint16_t op, qz::FileDeclaration* file, const uint8_t* args);
}

namespace qz::db3 {

inline constexpr uint32_t kMaxRecordLength = 4000;
inline constexpr uint16_t kMaxStringLength = 254; // of a stored blank-padded string
inline constexpr size_t kMaxKeysOrMemos = 1023;

// Field types of a stored field, and of a field lying over earlier ones.
inline constexpr uint8_t kStoredTypes[] = {1, 4, 6, 9, 18, 22};
inline constexpr uint8_t kOverlayTypes[] = {1,  2,  3,  4,  5,  6,  7,  8, 9,
                                            10, 11, 13, 14, 18, 19, 20, 22};

// Type codes of the record layout the driver converts.
namespace ftype {
inline constexpr uint8_t Byte = 1;
inline constexpr uint8_t Date = 4;
inline constexpr uint8_t Long = 6;
inline constexpr uint8_t Real = 9;
inline constexpr uint8_t String = 18;
} // namespace ftype

struct Db3Memo;

// How one entry of the type descriptor maps onto the table: stored fields get a DBF field.
struct Db3Field {
    int dbfField = -1; // 0-based; -1 for groups and overlays
    std::string dbfName;
    char dbfType = 0;
    uint16_t dbfLength = 0;
    uint16_t dbfDecimals = 0;
    bool suffixed = false; // the declared name fixes the DBF type
    enum class Picture : uint8_t { None, Numeric, Date, Other } picture = Picture::None;
    Db3Memo* memo = nullptr; // the memo bound to this field (M fields)
};

// Key state bits.
namespace keystate {
inline constexpr uint8_t Open = 0x01;
inline constexpr uint8_t Locked = 0x02;
inline constexpr uint8_t Unchanged = 0x04; // in the put under way
inline constexpr uint8_t Removed = 0x08;   // an entry went since the sequence was positioned
inline constexpr uint8_t Composed = 0x10;
} // namespace keystate

struct Db3Key : frame::DeclaredKey {
    uint8_t state = 0;
    int handle = -1; // NDX engine handle
    std::string indexName;
    char type = 0; // C, D or N; 0 until known
    std::string expression;
    uint16_t length = 0;

    bool allowsDuplicates() const { return attributes & keyattr::Duplicates; }
    bool maintained() const { return !(attributes & frame::KEY_ON_REQUEST); }
    bool dynamic() const { return attributes & frame::KEY_DYNAMIC; }
    // A dynamic index with a descending component: its key values are the driver's own.
    bool ownKeys() const {
        if (!dynamic()) return false;
        for (const frame::KeyComponent& c : components)
            if (c.descending) return true;
        return false;
    }
};

struct Db3Memo : frame::DeclaredMemo {
    int field = -1; // index of the bound entry in Db3File::fields
    bool boundToString = false;
    bool incomplete = false; // the last read of this memo did not complete
    uint32_t block = 0;
};

// Option bits of the per-file record.
namespace opt {
inline constexpr uint16_t ExtErrors = 0x01;
inline constexpr uint16_t MemoOpen = 0x02;
inline constexpr uint16_t NoMemoNext = 0x04;
inline constexpr uint16_t MemosRead = 0x08;
inline constexpr uint16_t HoldGate = 0x10;
inline constexpr uint16_t Locked = 0x20;
inline constexpr uint16_t WatchNext = 0x40;
inline constexpr uint16_t IgnoreStatus = 0x80;
} // namespace opt

// Where the next sequential read starts.
struct SequenceStart {
    int32_t record = 0;    // S
    Db3Key* key = nullptr; // K; null for record order
    xb::KeyValue value;    // V
};

// The driver's per-file record, hung on the declaration's driver slot.
struct Db3File {
    std::string fileName; // the declared name; the full path once opened or created
    std::string owner;
    std::string options;    // the declaration's second name: driver options
    uint8_t attributes = 0; // frame::fileAttributeBits
    uint8_t* record = nullptr;
    uint16_t recordLength = 0;
    // An imported definition: the DBF fields its entries were built from (one per entry, empty
    // for a declared layout), the memo descriptors of its memos (outliving the memos, which
    // point into them) and its record buffer when the declaration's is too small for it.
    std::vector<xb::DbfFieldDef> importedFields;
    std::vector<std::unique_ptr<MemoDescriptor>> importedMemos;
    std::vector<uint8_t> importedRecord;
    std::vector<std::unique_ptr<Db3Memo>> memos;
    std::vector<std::unique_ptr<Db3Key>> keys;
    std::vector<frame::FieldInfo> entries; // the type descriptor's entries
    std::vector<Db3Field> fields;          // one per entry
    frame::FileState frame;
    FileDeclaration* declaration = nullptr;
    Db3Key* currentKey = nullptr;
    uint16_t optionBits = 0;
    uint16_t dialect = 1;
    int table = -1; // DBF engine handle
    uint16_t openFlags = 0;
    uint16_t buffers = 0;
    bool prepared = false; // holds a use of the engine's task context
    std::vector<uint8_t> watchCopy;
    uint32_t watchRecord = 0;
    std::string path; // the completed file name while open
    std::string memoName;
    int memo = -1; // DBT engine handle
    uint32_t current = 0;
    SequenceStart start;
    int32_t holdTime = 0;      // seconds; -1 untimed; 0 none
    uint64_t holdDeadline = 0; // of the held read under way, in clock hundredths
    uint32_t held = 0;

    Db3File() = default;
    Db3File(const Db3File&) = delete;
    Db3File& operator=(const Db3File&) = delete;
    ~Db3File();

    bool has(uint16_t bit) const { return optionBits & bit; }
    void set(uint16_t bit, bool on) {
        optionBits = on ? optionBits | bit : optionBits & static_cast<uint16_t>(~bit);
    }
    bool oem() const { return attributes & 0x10; }
    bool isOpen() const { return frame.state & frame::ST_OPEN; }
};

// The driver table the entry function dispatches through.
const frame::Driver& driver();

} // namespace qz::db3
