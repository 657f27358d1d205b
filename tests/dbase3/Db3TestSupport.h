/*
 * Builds dBase III file declarations in memory and calls the driver's entry function on them, so
 * that tests can work on real tables. Db3Declaration turns field, key and memo specs into
 * descriptor bytes and a FileDeclaration that points into the object's own members. Field values
 * and memo texts travel through the record and memo buffers: a test fills them before a write and
 * reads them after a get. The posted error is runtime state that the next call clears. The other
 * helpers run shell commands, have two Python readers list the same DBF, and supply the table of
 * people that several tests share.
 */
#pragma once
#include "drivers/dbase3/Dbase3.h"
#include "drivers/frame/TypeDescriptor.h"
#include "platform/core/ArgList.h"
#include "platform/core/Declarations.h"
#include "platform/core/FileIo.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

// Declarations built inside a test for the dBase III driver, and calls of its entry function.
namespace qz::test {

// Only type 18 uses length and picture; for other types the descriptor leaves both out, so a width
// given there has no effect.
struct FieldSpec {
    FieldSpec(uint16_t at, std::string fieldName, uint8_t code, uint16_t width = 0,
              std::string pictureText = {})
        : offset(at), name(std::move(fieldName)), type(code), length(width),
          picture(std::move(pictureText)) {}
    uint16_t offset;
    std::string name;
    uint8_t type;
    uint16_t length; // strings
    std::string picture;
};

// Components number the fields from 1 in declaration order: {2, 1} in people::keys() means CITY,
// then NAME. An empty name reaches the driver as a null pointer.
struct KeySpec {
    std::string name; // the key's name text (index file and expression)
    std::string label;
    uint16_t attributes;
    std::vector<int16_t> components;
};

class Db3Declaration {
public:
    Db3Declaration(std::string name, uint16_t recordLength, std::vector<FieldSpec> fields,
                   std::vector<KeySpec> keySpecs = {}, std::vector<std::string> memoNames = {},
                   uint16_t memoSize = 200, std::string options = {})
        : record(recordLength, ' '), name_(std::move(name)), options_(std::move(options)),
          keySpecs_(std::move(keySpecs)), memoNames_(std::move(memoNames)) {
        // Each field becomes TD_ENTRY, its offset, its name ended by 0, and its type; type 18 adds
        // the length and a picture ended by 0, even when empty. {0, "S:NAME", 18, 10} gives
        // TD_ENTRY, 0, 0, the name, 0, 18, 10, 0, 0. One last 0 closes the group.
        descriptor_.push_back(frame::TD_GROUP);
        for (const FieldSpec& f : fields) {
            descriptor_.push_back(frame::TD_ENTRY);
            word(f.offset);
            for (char c : f.name) descriptor_.push_back(static_cast<uint8_t>(c));
            descriptor_.push_back(0);
            descriptor_.push_back(f.type);
            if (f.type == 18) {
                word(f.length);
                for (char c : f.picture) descriptor_.push_back(static_cast<uint8_t>(c));
                descriptor_.push_back(0);
            }
        }
        descriptor_.push_back(0);
        for (const KeySpec& k : keySpecs_) {
            // The name, label and component pointers lead into keySpecs_, not into the
            // constructor's argument, which is moved from and gone after construction.
            KeyDescriptor d{};
            d.name = k.name.empty() ? nullptr : k.name.c_str();
            d.nameLength = static_cast<uint16_t>(k.name.size());
            d.label = k.label.c_str();
            d.labelLength = static_cast<uint16_t>(k.label.size());
            d.attributes = k.attributes;
            d.componentCount = static_cast<uint8_t>(k.components.size());
            d.components = k.components.empty() ? nullptr : k.components.data();
            // The address stays right although decl is filled in only later: the assignment below
            // replaces its contents, not its place.
            d.file = &decl;
            keys.push_back(d);
        }
        for (const std::string& m : memoNames_) {
            MemoDescriptor d{};
            d.name = m.c_str();
            d.nameLength = static_cast<uint16_t>(m.size());
            d.label = m.c_str();
            d.labelLength = static_cast<uint16_t>(m.size());
            // All memos of a declaration share one size. No buffer is set here, and setMemo and
            // memoText need one to be in place.
            d.size = memoSize;
            memos.push_back(d);
        }
        // Addresses are taken only now that both vectors have stopped growing; an earlier
        // push_back could have moved the descriptors and left the pointers dangling.
        for (KeyDescriptor& k : keys) keyPointers_.push_back(&k);
        for (MemoDescriptor& m : memos) memoPointers_.push_back(&m);
        decl = FileDeclaration{};
        decl.entry = &DBASE3;
        decl.name = name_.c_str();
        decl.nameLength = static_cast<uint16_t>(name_.size());
        decl.secondName = options_.empty() ? nullptr : options_.c_str();
        decl.secondNameLength = static_cast<uint16_t>(options_.size());
        decl.attributes = 0x14;
        decl.keyCount = static_cast<uint8_t>(keys.size());
        decl.memoCount = static_cast<uint8_t>(memos.size());
        decl.recordLength = recordLength;
        decl.typeDescriptor = descriptor_.data();
        decl.keys = keyPointers_.empty() ? nullptr : keyPointers_.data();
        decl.memos = memoPointers_.empty() ? nullptr : memoPointers_.data();
        decl.record = record.data();
    }
    ~Db3Declaration() {
        // Without a driverFile there is nothing to give back. A child process that leaves through
        // _exit skips this destructor.
        if (decl.driverFile) {
            call(OP_CLOSE);
            send("FREEFILE");
        }
    }
    // A copy's decl would still point at the record, descriptors and texts of the object it was
    // copied from. This also rules out moves, so declarations are passed around by unique_ptr.
    Db3Declaration(const Db3Declaration&) = delete;
    Db3Declaration& operator=(const Db3Declaration&) = delete;

    // Calls the entry function with a fresh error state; error() is the posted code.
    int32_t call(uint16_t op, const ArgPacker& args = ArgPacker()) {
        rt::clearError();
        return DBASE3(op, &decl, args.data());
    }
    // The text is pushed as an operand before the call. Only the four operations tested below have
    // a result text taken; after others reply keeps its earlier value.
    int32_t withText(uint16_t op, std::string_view text, ArgPacker args = ArgPacker()) {
        rt::pushOperand(text);
        const int32_t v = call(op, args);
        if (op == OP_SEND || op == OP_NAME || op == OP_POSITION || op == OP_KEY_POSITION)
            reply = rt::takeResult();
        return v;
    }
    int32_t textResult(uint16_t op, ArgPacker args = ArgPacker()) {
        const int32_t v = call(op, args);
        reply = rt::takeResult();
        return v;
    }
    int32_t send(std::string_view text) { return withText(OP_SEND, text); }
    int open(uint16_t mode = access::ReadWrite | access::DenyNone) {
        call(OP_OPEN, ArgPacker().word(mode));
        return error();
    }
    int create() {
        call(OP_CREATE);
        return error();
    }
    // The key counts from 0, unlike key components, and is not checked. The driver gets the same
    // descriptor address that decl.keys lists.
    int withKey(uint16_t op, size_t key) {
        call(op, ArgPacker().key(&keys[key]));
        return error();
    }
    int withPointer(uint16_t op, int32_t record) {
        call(op, ArgPacker().long32(record));
        return error();
    }
    // The code belongs to the runtime, not to this declaration, so read it before another
    // declaration makes a call.
    static int error() { return rt::errorCode(); }

    // Blanks go in first so that no tail of a longer old value survives: "CHILD" at width 10 is
    // stored with five blanks. Longer text is cut at width; the caller keeps offset + width within
    // the record.
    void setText(uint16_t offset, uint16_t width, std::string_view text) {
        std::memset(record.data() + offset, ' ', width);
        std::memcpy(record.data() + offset, text.data(), std::min<size_t>(width, text.size()));
    }
    std::string text(uint16_t offset, uint16_t width) const {
        std::string s(reinterpret_cast<const char*>(record.data() + offset), width);
        // For an all-blank field the search returns npos, and adding 1 wraps it to 0, which gives
        // an empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // The type of the value decides how many bytes are written: a plain int set at Amount would
    // replace only four of the double's eight. The copy by bytes also allows unaligned offsets
    // such as 20.
    template <typename T> void set(uint16_t offset, T value) {
        std::memcpy(record.data() + offset, &value, sizeof value);
    }
    template <typename T> T get(uint16_t offset) const {
        T value;
        std::memcpy(&value, record.data() + offset, sizeof value);
        return value;
    }
    std::string memoText(size_t memo) const {
        std::string s(memos[memo].buffer, memos[memo].size);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    void setMemo(size_t memo, std::string_view text) {
        std::memset(memos[memo].buffer, ' ', memos[memo].size);
        std::memcpy(memos[memo].buffer, text.data(),
                    std::min<size_t>(memos[memo].size, text.size()));
    }

    FileDeclaration decl{};
    // decl points into keys, memos and record, so none of them may grow or be replaced after
    // construction.
    std::vector<KeyDescriptor> keys;
    std::vector<MemoDescriptor> memos;
    // Starts as blanks, so a numeric field does not read as zero until it is set.
    std::vector<uint8_t> record;
    std::string reply;

private:
    // Low byte first: 300 (0x012C) is stored as 0x2C, 0x01.
    void word(uint16_t v) {
        descriptor_.push_back(static_cast<uint8_t>(v & 0xFF));
        descriptor_.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The members from here on own what decl and the descriptors point to, and must stay unchanged
    // as long as decl is in use.
    std::string name_;
    std::string options_;
    std::vector<KeySpec> keySpecs_;
    std::vector<std::string> memoNames_;
    std::vector<uint8_t> descriptor_;
    std::vector<KeyDescriptor*> keyPointers_;
    std::vector<MemoDescriptor*> memoPointers_;
};

// Runs a shell command; its exit status, with its standard output and error in output.
inline int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // A command the shell cannot find shows as its status 127; -1 means that the shell did not
    // start or did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A text split at its line ends (a carriage return before one is dropped).
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a line end still counts, while a final line end adds no empty line:
        // "a\r\n\nb" gives "a", "" and "b".
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// A table of people: NAME C 10, CITY C 10, AMOUNT N 9.2, NOTES M (the memo's block); keys on
// NAME (unique, BYNAME.NDX) and CITY+NAME (duplicates allowed, BYCITY.NDX); the memo NOTES.
// The live records of a DBF as two other readers see them, python3-dbf and dbfread: one row
// per record with its fields (blanks trimmed) and memo text, "|"-separated. error holds what
// the readers printed when they did not get through.
struct PeerRows {
    std::vector<std::string> dbf, dbfread;
    std::string error;
};
inline PeerRows peerRows(const std::string& table) {
    // The dbf reader also yields deleted records, so the script filters them; dbfread skips them
    // itself. The "--" line parts the two lists.
    const std::string script = "import dbf, dbfread, sys\n"
                               "name = sys.argv[1]\n"
                               "t = dbf.Table(name)\n"
                               "t.open()\n"
                               "for r in t:\n"
                               "    if not dbf.is_deleted(r):\n"
                               "        print('|'.join(str(r[f]).strip() for f in t.field_names))\n"
                               "t.close()\n"
                               "print('--')\n"
                               "for r in dbfread.DBF(name, char_decode_errors='replace'):\n"
                               "    print('|'.join(str(v).strip() for v in r.values()))\n";
    PeerRows rows;
    std::FILE* out = std::fopen("peers.py", "w");
    if (!out) return {{}, {}, "no script"};
    std::fputs(script.c_str(), out);
    std::fclose(out);
    std::string output;
    const int status = runCommand("/usr/bin/python3 peers.py " + table, output);
    std::remove("peers.py");
    const std::vector<std::string> lines = textLines(output);
    const auto split = std::find(lines.begin(), lines.end(), "--");
    // Without the separator the first reader did not finish, so no partial rows are returned, only
    // the output, which includes any Python traceback.
    if (status != 0 || split == lines.end()) return {{}, {}, output};
    rows.dbf.assign(lines.begin(), split);
    rows.dbfread.assign(split + 1, lines.end());
    return rows;
}

namespace people {
// The offsets follow from the widths: two texts of 10, an 8-byte double at 20 and 4 bytes at 28
// make 32. Changing one width moves every later offset and Length.
inline constexpr uint16_t Name = 0;
inline constexpr uint16_t City = 10;
inline constexpr uint16_t Amount = 20;
inline constexpr uint16_t Notes = 28;
inline constexpr uint16_t Length = 32;
inline constexpr uint16_t MemoSize = 1000;

inline std::vector<FieldSpec> fields() {
    return {{Name, "T:NAME", 18, 10},
            {City, "T:CITY", 18, 10},
            {Amount, "T:AMOUNT", 9},
            {Notes, "T:NOTES", 6}};
}
inline std::vector<KeySpec> keys() {
    return {{"", "T:BYNAME", keyattr::OmitBlank, {1}},
            {"", "T:BYCITY", keyattr::Duplicates, {2, 1}}};
}
// Each call builds separate buffers for the same table T in the current directory, so several
// programs can each hold their own declaration of it.
inline std::unique_ptr<Db3Declaration> declaration(std::vector<KeySpec> keySpecs = keys()) {
    return std::make_unique<Db3Declaration>("T", Length, fields(), std::move(keySpecs),
                                            std::vector<std::string>{"NOTES"}, MemoSize);
}
// Adds a record through the declaration; the posted error.
inline int add(Db3Declaration& d, std::string_view name, std::string_view city, double amount = 0,
               std::string_view notes = "") {
    // Left-out arguments overwrite too, with 0 and blanks, so no amount or memo text carries over
    // from the record handled before.
    d.setText(Name, 10, name);
    d.setText(City, 10, city);
    d.set(Amount, amount);
    d.setMemo(0, notes);
    d.call(OP_ADD);
    return d.error();
}
} // namespace people

} // namespace qz::test
