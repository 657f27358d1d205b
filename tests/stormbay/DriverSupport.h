/*
 * Gives the driver tests a ready-made table declaration and short calls into the driver. The
 * constructor of TestTable builds the field layout as bytes and links keys, memo, record buffer
 * and declaration by address. Each helper clears the error state, calls the entry function with an
 * operation code and packed arguments, and leaves the outcome to error(). Data passes through the
 * record and memo buffers: set() and setNote() fill them before a write, and recordName(),
 * number() and noteText() read them after a read.
 */
#pragma once
// A small table declared the way the application declares its files, and calls of the
// Stormbay driver's entry function for the driver tests.
#include "drivers/frame/TypeDescriptor.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/ArgList.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/core/Text.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qz::sby::test {

inline constexpr uint16_t SharedAccess = access::ReadWrite | access::DenyNone;
inline constexpr uint16_t NameWidth = 20;
// The sum of the fields: 20 for the name, 4 for the number, 76 for the rest.
inline constexpr uint16_t RecordBytes = 100;
inline constexpr uint16_t NoteBytes = 600;

// T:NAME (string 20, key NAMEKEY with duplicates), T:NUMBER (long, key NUMKEY unique),
// T:REST (string 76), and the memo T:NOTE. Keys leave out blank values and fold case.
struct TestTable {
    explicit TestTable(std::string_view declaredName = "TEST") : name(declaredName) {
        // Appends a tag byte, the offset with its low byte first, and the field name with its
        // closing zero.
        const auto entry = [&](uint16_t offset, const char* field) {
            layout.push_back(frame::TD_ENTRY);
            layout.push_back(uint8_t(offset));
            layout.push_back(uint8_t(offset >> 8));
            layout.insert(layout.end(), field, field + std::strlen(field) + 1);
        };
        // Appends four bytes; a width of 76 gives 18, 76, 0, 0. A test counts back from the end of
        // the layout to change this width, so the order matters.
        const auto string = [&](uint16_t width) {
            layout.push_back(18);
            layout.push_back(uint8_t(width));
            layout.push_back(uint8_t(width >> 8));
            layout.push_back(0);
        };
        layout.push_back(frame::TD_GROUP);
        entry(0, "T:NAME");
        string(NameWidth);
        entry(20, "T:NUMBER");
        layout.push_back(6);
        entry(24, "T:REST");
        string(76);
        layout.push_back(0);

        nameKey = {nullptr, 0, "T:NAMEKEY", 9, nullptr, 0x07, 1, nameFields, &decl};
        numberKey = {nullptr, 0, "T:NUMKEY", 8, nullptr, 0x06, 1, numberFields, &decl};
        note = {nullptr, 0, "T:NOTE", 6, nullptr, nullptr, 0, 0x01, NoteBytes};
        decl.entry = &STORMBAY;
        decl.name = name.data();
        decl.nameLength = uint16_t(name.size());
        decl.attributes = 0x1C;
        decl.keyCount = 2;
        decl.memoCount = 1;
        decl.recordLength = RecordBytes;
        // Taken only after the last append, because a growing vector may move its bytes and leave
        // this pointer behind.
        decl.typeDescriptor = layout.data();
        decl.keys = keys;
        decl.memos = memos;
        decl.record = record;
    }
    ~TestTable() {
        // A table still open, or one whose test stopped early, is let go here while the members
        // the declaration points to still exist.
        if (decl.driverFile) driver().release(&decl);
    }
    // The declaration and the keys hold addresses inside this object, and a copy would point into
    // the original.
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    // Calls the entry function with the error state cleared; error() tells the outcome.
    int32_t call(uint16_t op, const ArgPacker& args = {}) {
        rt::clearError();
        return STORMBAY(op, &decl, args.data());
    }
    int32_t withKey(uint16_t op, KeyDescriptor& key) { return call(op, ArgPacker().key(&key)); }
    int32_t withRecord(uint16_t op, int32_t record) { return call(op, ArgPacker().long32(record)); }
    int32_t withText(uint16_t op, std::string_view text, KeyDescriptor* key = nullptr) {
        ArgPacker args;
        if (key) args.key(key);
        // The text travels as a runtime operand and not in the argument list, so this method makes
        // the entry call itself.
        rt::clearError();
        rt::pushOperand(text);
        return STORMBAY(op, &decl, args.data());
    }
    std::string textResult(uint16_t op, KeyDescriptor* key = nullptr) {
        ArgPacker args;
        if (key) args.key(key);
        call(op, args);
        return rt::takeResult();
    }
    std::string send(std::string_view text, int32_t* value = nullptr) {
        // The call yields both a number and a text: the number goes to value if wanted, the text
        // is returned.
        const int32_t v = withText(OP_SEND, text);
        if (value) *value = v;
        return rt::takeResult();
    }
    static int error() { return rt::errorCode(); }

    int open(uint16_t mode = SharedAccess) {
        call(OP_OPEN, ArgPacker().word(mode));
        return error();
    }
    int create() {
        call(OP_CREATE);
        return error();
    }
    // Creates the table and opens it.
    int fresh(uint16_t mode = SharedAccess) {
        // A failed create returns its code at once, and no open is tried.
        if (const int rc = create()) return rc;
        return open(mode);
    }
    int close() {
        call(OP_CLOSE);
        return error();
    }

    void set(std::string_view recordName, int32_t number, std::string_view rest = "") {
        storeField(record, NameWidth, recordName);
        // Copied byte by byte, since the buffer is a byte array with no promised alignment for a
        // long.
        std::memcpy(record + 20, &number, 4);
        storeField(record + 24, 76, rest);
    }
    std::string recordName() const { return fieldText(record, NameWidth); }
    int32_t number() const {
        int32_t n;
        std::memcpy(&n, record + 20, 4);
        return n;
    }
    void setNote(std::string_view text) { storeField(memoBuffer(), NoteBytes, text); }
    std::string noteText() const { return fieldText(memoBuffer(), NoteBytes); }
    uint8_t* memoBuffer() const { return reinterpret_cast<uint8_t*>(note.buffer); }

    int add(std::string_view recordName, int32_t number, std::string_view noteText = "") {
        set(recordName, number);
        // The memo is skipped while it has no buffer to write to. With a buffer, an empty text
        // clears what an earlier record left there.
        if (note.buffer) setNote(noteText);
        call(OP_ADD);
        return error();
    }
    // The names of the records read with op until it fails.
    std::vector<std::string> readAll(uint16_t op = OP_NEXT) {
        std::vector<std::string> names;
        // The limit ends the loop even if the driver never reports an error, so a broken sequence
        // fails a test instead of hanging it.
        for (int guard = 0; guard < 100000; ++guard) {
            call(op);
            if (error() != 0) break;
            names.push_back(recordName());
        }
        return names;
    }

    std::string name;
    std::vector<uint8_t> layout;
    // Field numbers count the layout entries from 1: T:NAME is 1 and T:NUMBER is 2.
    int16_t nameFields[1] = {1};
    int16_t numberFields[1] = {2};
    KeyDescriptor nameKey{};
    KeyDescriptor numberKey{};
    // The order fixes the key numbers that the driver reports: 1 for the name key, 2 for the
    // number key.
    KeyDescriptor* keys[2] = {&nameKey, &numberKey};
    MemoDescriptor note{};
    MemoDescriptor* memos[1] = {&note};
    uint8_t record[RecordBytes] = {};
    FileDeclaration decl{};
};

using Names = std::vector<std::string>;

} // namespace qz::sby::test
