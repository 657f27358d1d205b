/*
 * Checks the two real drivers, Stormbay and dBase III, at the point where they attach to a
 * declaration, before a file is opened. One part compares their exported registration records with
 * fixed expected bytes. The other builds a small declaration, alters it, sends an option through
 * the driver's entry and reads the posted error and the links left in the declaration. The same
 * declarations go to both drivers because their limits differ.
 */
#include "drivers/dbase3/Dbase3.h"
#include "drivers/frame/CommonOptions.h"
#include "drivers/frame/TypeDescriptor.h"
#include "drivers/stormbay/Stormbay.h"
#include "platform/core/ArgList.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace qz {
namespace {

using frame::DriverRegistration;
using frame::TD_DIMENSION;
using frame::TD_ENTRY;
using frame::TD_GROUP;

std::vector<uint8_t> bytesOf(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Zero-fills up to size, so a comparison also covers the bytes after the name. The text must not
// be longer than size, or the copy would run past the vector.
std::vector<uint8_t> padded(const char* text, size_t size) {
    std::vector<uint8_t> v(size, 0);
    std::memcpy(v.data(), text, std::strlen(text));
    return v;
}

struct Published {
    const DriverRegistration* record;
    DriverEntry entry;
    const char* name;
    const char* library;
    const char* description;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> words;
    uint16_t sizes[4];
    // Starts with the number of operations; the field types at the end are closed by a zero.
    std::vector<uint8_t> capabilities;
};

const Published kPublished[] = {
    {&SBY_DRVREG,
     &STORMBAY,
     "STORMBAY",
     "QZSBY.DLL",
     "Stormbay (SBY) Driver 1.00",
     {0xB9, 0xEF, 0xBD, 0x00},
     {0x00, 0x00, 0xFA, 0xFF, 0xF9, 0x00, 0xFA, 0x04, 0xF0, 0xFF, 0x00, 0xFA},
     {25, 33, 24, 102},
     {60, 1,  4,  2,  5,  3,  6,  52, 14, 7,  8,  9,  10, 11, 12, 57, 13, 29, 15, 16,
      17, 18, 19, 20, 21, 22, 23, 24, 65, 25, 26, 27, 28, 61, 62, 31, 30, 54, 32, 33,
      66, 67, 36, 37, 38, 63, 64, 40, 60, 41, 42, 43, 44, 47, 45, 46, 48, 49, 56, 50,
      58, 14, 1,  2,  3,  6,  7,  8,  9,  10, 18, 19, 20, 21, 22, 23, 0}},
    {&DB3$DRVREG,
     &DBASE3,
     "dBase3",
     "QZDB3.DLL",
     "dBase III File Driver 1.0",
     {0x11, 0x84, 0x90, 0x00},
     {0x00, 0xFE, 0x00, 0xFD, 0x00, 0xA0, 0x0F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
     {37, 38, 31, 118},
     {57, 1,  4,  2,  5,  3,  6,  52, 14, 7,  9,  10, 11, 12, 57, 13, 29, 15, 16, 17, 18, 19, 20,
      21, 23, 24, 65, 25, 26, 27, 28, 61, 62, 31, 30, 54, 32, 33, 66, 67, 36, 37, 38, 63, 64, 60,
      41, 42, 43, 44, 47, 45, 46, 48, 49, 56, 50, 58, 7,  1,  4,  6,  9,  18, 21, 22, 0}},
};

TEST(BothDrivers, RegistrationRecordsHoldThePublishedBytes) {
    for (const Published& p : kPublished) {
        SCOPED_TRACE(p.name);
        const DriverRegistration& r = *p.record;
        EXPECT_EQ(bytesOf(r.driverName, 21), padded(p.name, 21));
        EXPECT_EQ(bytesOf(r.libraryName, 13), padded(p.library, 13));
        // Only the terminator of the notice is checked, not its wording.
        EXPECT_EQ(r.notice[40], 0);
        EXPECT_EQ(bytesOf(r.description, 31), padded(p.description, 31));
        EXPECT_EQ(r.entry, p.entry);
        EXPECT_EQ(bytesOf(r.capabilityBits, 4), p.bits);
        EXPECT_EQ(bytesOf(r.runtimeWords, 12), p.words);
        const uint16_t sizes[4] = {r.fieldRecordSize, r.keyRecordSize, r.memoRecordSize,
                                   r.fileRecordSize};
        // Compared as raw bytes, in the order field, key, memo, file.
        EXPECT_EQ(bytesOf(sizes, 8), bytesOf(p.sizes, 8));
        EXPECT_EQ(bytesOf(r.zero, 12), std::vector<uint8_t>(12, 0));
        EXPECT_EQ(bytesOf(r.capabilities, p.capabilities.size()), p.capabilities);
        // Reads the same bytes through the frame's own parser: the operation count must be the
        // first byte and a zero must follow the last field type.
        const frame::CapabilityLists lists = frame::capabilityLists(r.capabilities);
        EXPECT_EQ(lists.operationCount, p.capabilities[0]);
        EXPECT_EQ(lists.fieldTypes[lists.fieldTypeCount], 0);
    }
}

// A declaration for the skeleton drivers: a long and a string, one key on the string, one memo.
struct Declaration {
    explicit Declaration(DriverEntry entry) {
        // Not closed yet: a case adds entries first.
        descriptor = {TD_GROUP, TD_ENTRY, 0,   0, 'I', 'D', 0, 6, TD_ENTRY,
                      4,        0,        'N', 0, 18,  10,  0, 0};
        // Key components number the fields from 1, so 2 is the string and an added third field
        // would be 3.
        components[0] = 2;
        key.componentCount = 1;
        key.components = components;
        key.label = "T:NAMEKEY";
        key.labelLength = 9;
        memo.size = 40;
        memo.label = "T:NOTE  ";
        memo.labelLength = 8;
        decl.entry = entry;
        decl.name = "TABLE   ";
        decl.nameLength = 8;
        decl.attributes = 0x1C;
        decl.keyCount = 1;
        decl.memoCount = 1;
        decl.recordLength = 14;
        decl.keys = keys;
        decl.memos = memos;
        decl.record = record;
    }
    void close() { descriptor.push_back(0); }
    // Changes the long's type code, closing the descriptor.
    void retype(uint8_t type) {
        // Byte 7 is the type code of the first entry, so this depends on the exact layout built in
        // the constructor.
        descriptor[7] = type;
        close();
    }
    // Changes the string's declared length, closing the descriptor.
    void resize(uint16_t length) {
        // The length is stored low byte first: 64001 becomes 0x01, 0xFA.
        descriptor[14] = static_cast<uint8_t>(length);
        descriptor[15] = static_cast<uint8_t>(length >> 8);
        close();
    }
    // Adds entries and closes the descriptor.
    void add(std::initializer_list<uint8_t> entries) {
        descriptor.insert(descriptor.end(), entries);
        close();
    }
    int32_t send(const char* text) {
        // Taken at each send because growing the vector can move its bytes. An empty descriptor is
        // passed as a null pointer, which is how a case leaves it out.
        decl.typeDescriptor = descriptor.empty() ? nullptr : descriptor.data();
        // Clears what an earlier call left, so the error read after sending belongs to this one.
        rt::clearError();
        rt::pushOperand(text);
        const int32_t value = decl.entry(OP_SEND, &decl, nullptr);
        reply = rt::takeResult();
        return value;
    }

    std::vector<uint8_t> descriptor;
    int16_t components[1] = {};
    KeyDescriptor key{};
    // The declaration points at arrays inside this object, so a copy of it would still refer to
    // the original's.
    KeyDescriptor* keys[1] = {&key};
    MemoDescriptor memo{};
    MemoDescriptor* memos[1] = {&memo};
    uint8_t record[64] = {};
    FileDeclaration decl{};
    std::string reply;
};

TEST(BothDrivers, RegisterAnswersTheExportedRecord) {
    const auto sby = reinterpret_cast<uintptr_t>(&SBY_DRVREG);
    Declaration s(&STORMBAY);
    s.close();
    EXPECT_EQ(s.send("REGISTER"), static_cast<int32_t>(sby));
    // Stormbay answers with the address as text, while dBase III below answers with its driver
    // name; the numeric return is the address for both.
    EXPECT_EQ(s.reply, std::to_string(sby));
    EXPECT_EQ(s.decl.driverFile, nullptr);

    const auto db3 = reinterpret_cast<uintptr_t>(&DB3$DRVREG);
    Declaration d(&DBASE3);
    d.close();
    EXPECT_EQ(d.send("REGISTER"), static_cast<int32_t>(db3));
    EXPECT_EQ(d.reply, "dBase3");
    EXPECT_EQ(d.decl.driverFile, nullptr);
}

TEST(BothDrivers, AttachLinksKeysAndMemosAndFreeFileTakesThemBack) {
    for (DriverEntry entry : {&STORMBAY, &DBASE3}) {
        Declaration t(entry);
        t.close();
        // An unknown option still attaches the driver and leaves it attached, so the links can be
        // looked at before FREEFILE takes them back.
        EXPECT_EQ(t.send("QUICKSCAN=on"), 0);
        EXPECT_EQ(rt::errorCode(), 0);
        EXPECT_EQ(t.reply, frame::kUnknownOptionReply);
        ASSERT_NE(t.decl.driverFile, nullptr);
        ASSERT_NE(t.memo.buffer, nullptr);
        // The buffer is filled with spaces for the memo's full size of 40.
        EXPECT_EQ(std::string(t.memo.buffer, 40), std::string(40, ' '));
        EXPECT_NE(t.memo.driverMemo, nullptr);
        EXPECT_NE(t.key.driverKey, nullptr);
        t.send("FREEFILE");
        EXPECT_EQ(rt::errorCode(), 0);
        EXPECT_EQ(t.decl.driverFile, nullptr);
        EXPECT_EQ(t.memo.buffer, nullptr);
        EXPECT_EQ(t.key.driverKey, nullptr);
    }
}

// Declarations the drivers refuse when they attach, before any file is touched.
struct Refusal {
    const char* what;
    // Has to leave the descriptor closed, or empty; retype, resize and add close it themselves.
    void (*change)(Declaration&);
    // The error expected from each driver; 0 means that it accepts the declaration.
    int stormbay;
    int dbase3;
};

const Refusal kRefusals[] = {
    {"valid", [](Declaration& t) { t.close(); }, 0, 0},
    {"no type descriptor", [](Declaration& t) { t.descriptor.clear(); }, 75, 75},
    {"record of 4001 bytes",
     [](Declaration& t) {
         t.close();
         t.decl.recordLength = 4001;
     },
     0, 47},
    {"record of 64001 bytes",
     [](Declaration& t) {
         t.close();
         t.decl.recordLength = 64001;
     },
     47, 47},
    {"a stored date", [](Declaration& t) { t.retype(4); }, 79, 0},
    {"a stored short", [](Declaration& t) { t.retype(2); }, 0, 79},
    {"type 21", [](Declaration& t) { t.retype(21); }, 79, 79},
    {"a date over the long",
     [](Declaration& t) {
         // Laid over the long at offset 0, the date is accepted by Stormbay, which refuses the
         // same type when it is the stored field itself.
         t.add({TD_ENTRY, 0, 0, 'D', 0, 4});
     },
     0, 0},
    {"string of 255",
     [](Declaration& t) {
         t.resize(255);
         // Makes room for the string, which ends at 4 + 255 = 259. Without it, in the next case,
         // Stormbay reports 75 for passing the record's end, while dBase III gives 47 both times.
         t.decl.recordLength = 1000;
     },
     0, 47},
    {"string past the record's end", [](Declaration& t) { t.resize(255); }, 75, 47},
    {"string of 64001", [](Declaration& t) { t.resize(64001); }, 47, 47},
    {"an array",
     [](Declaration& t) {
         t.add({TD_ENTRY, 14, 0, 'A', 0, TD_DIMENSION, 2, 0, 1});
         // Moves the key to the long, so that only the array itself is being tried.
         t.components[0] = 1;
     },
     0, 47},
    {"five dimensions",
     [](Declaration& t) {
         const uint8_t d = TD_DIMENSION;
         // Each dimension has one element, so it is the number of dimensions that is refused and
         // not the array's size.
         t.add({TD_ENTRY, 14, 0, 'A', 0, d, 1, 0, d, 1, 0, d, 1, 0, d, 1, 0, d, 1, 0, 1});
     },
     47, 47},
    {"key on an array",
     [](Declaration& t) {
         t.add({TD_ENTRY, 14, 0, 'A', 0, TD_DIMENSION, 2, 0, 1});
         t.components[0] = 3;
     },
     75, 47},
    {"key on no field",
     [](Declaration& t) {
         t.close();
         // No field has this number, so the key cannot be resolved.
         t.components[0] = -7;
     },
     75, 75},
    {"memo of 64001",
     [](Declaration& t) {
         t.close();
         t.memo.size = 64001;
     },
     47, 0},
    {"keys without an array",
     [](Declaration& t) {
         t.close();
         t.decl.keys = nullptr;
         // With no key array the count is not held against the declaration, though Stormbay
         // refuses 241 keys when the array is there.
         t.decl.keyCount = 241;
     },
     0, 0},
};

TEST(BothDrivers, AttachRefusesInvalidDeclarations) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.what);
        for (DriverEntry entry : {&STORMBAY, &DBASE3}) {
            Declaration t(entry);
            r.change(t);
            // Attaching comes before the option is carried out, so a refusal shows here as the
            // posted error. Where the declaration is valid, FREEFILE releases it again, and the
            // null checks below hold in both cases.
            t.send("FREEFILE");
            EXPECT_EQ(rt::errorCode(), entry == &STORMBAY ? r.stormbay : r.dbase3)
                << (entry == &STORMBAY ? "Stormbay" : "dBase III");
            EXPECT_EQ(t.decl.driverFile, nullptr);
            EXPECT_EQ(t.memo.buffer, nullptr);
            EXPECT_EQ(t.key.driverKey, nullptr);
        }
    }
}

TEST(BothDrivers, StormbayRefusesMoreThan240Keys) {
    Declaration t(&STORMBAY);
    t.close();
    // Created at full size, so the addresses collected next stay valid. The copies share the
    // components and label of t.key.
    std::vector<KeyDescriptor> many(241, t.key);
    std::vector<KeyDescriptor*> pointers;
    for (KeyDescriptor& k : many) pointers.push_back(&k);
    t.decl.keys = pointers.data();
    t.decl.keyCount = 241;
    t.send("FREEFILE");
    EXPECT_EQ(rt::errorCode(), err::DeclarationMismatch);
    // The same declaration with one key fewer is accepted, which places the limit at exactly 240
    // and shows that the refusal left nothing behind to block another attempt.
    t.decl.keyCount = 240;
    t.send("FREEFILE");
    EXPECT_EQ(rt::errorCode(), 0);
}

} // namespace
} // namespace qz
