/*
 * Converts a table definition to and from its stored byte stream. encodeDefinition and parse walk
 * the same items in the same order with the same conditions, so a change to one needs the same
 * change in the other. Reading pulls blocks from the source on demand; a source error or damage is
 * remembered in the reader while parse runs on to its end, so the callers must look at error() and
 * damaged() before they use the result. readDefinition then tests the definition for use, while
 * compareDefinition only matches it against a declared one.
 */
#include "drivers/stormbay/DefinitionStream.h"

#include "platform/core/Operations.h"

#include <algorithm>
#include <optional>
#include <string>

namespace qz::sby {
namespace {

constexpr size_t MaxTextBytes = UINT16_MAX; // a longer text marks a damaged stream
// Block numbers are 16-bit, 0 to 65535, which limits a stream to 65536 * 512 = 33554432 bytes.
constexpr size_t MaxBlocks = size_t{UINT16_MAX} + 1;

// Writer and parser both ask this and hasExtraBytes; if they disagreed on a type, every item after
// such a field would be read from the wrong place.
bool hasPicture(uint8_t type) {
    return type >= 18 && type <= 20;
}
bool hasExtraBytes(uint8_t type) {
    return type == 10 || type == 11;
}

// Encoding and comparing share this rule, so a dynamic index that has components in memory still
// equals its stored form with a component count of 0.
std::span<const SbyKeyPart> storedParts(const SbyKey& key) {
    if (key.isDynamic()) return {};
    return key.parts;
}

class StreamWriter {
public:
    void byte(uint8_t value) { out_.push_back(value); }
    void word(uint16_t value) {
        byte(static_cast<uint8_t>(value));
        byte(static_cast<uint8_t>(value >> 8));
    }
    void text(const std::optional<std::string>& value) {
        // A leading zero byte cannot tell an empty text from a missing one, so a second byte does.
        if (!value) return pair(0, 1);
        if (value->empty()) return pair(0, 0);
        out_.insert(out_.end(), value->begin(), value->end());
        byte(0);
    }
    Bytes take() { return std::move(out_); }

private:
    void pair(uint8_t a, uint8_t b) {
        byte(a);
        byte(b);
    }
    Bytes out_;
};

// Reads the stream across its blocks; a missing block reads as 512 zero bytes.
class StreamReader {
public:
    explicit StreamReader(const DefinitionSource& source) : source_(source) {}

    uint8_t byte() {
        // Both are 0 at the start, so the first call fetches block 0. After a source error the
        // block stays empty, and each later call comes back here and yields 0.
        if (pos_ == block_.size() && !fetch()) return 0;
        return block_[pos_++];
    }
    uint16_t word() {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        const uint8_t lo = byte();
        return static_cast<uint16_t>(lo | byte() << 8);
    }
    std::optional<std::string> text() {
        uint8_t c = byte();
        if (c == 0) {
            const uint8_t mark = byte();
            if (mark == 1) return std::nullopt;
            // Any other mark is damage, but reading goes on with an empty text; the caller learns
            // of it through damaged().
            if (mark != 0) damaged_ = true;
            return std::string();
        }
        std::string value;
        for (; c != 0 && !failed(); c = byte()) {
            // A text of exactly 65535 bytes still passes when its zero byte follows; one more
            // non-zero byte marks damage. The limit also keeps a stream without zero bytes from
            // growing the string on and on.
            if (value.size() == MaxTextBytes) {
                damaged_ = true;
                break;
            }
            value.push_back(static_cast<char>(c));
        }
        return value;
    }
    // The source's error, if it gave one.
    int error() const { return error_; }
    bool damaged() const { return damaged_; }

private:
    bool failed() const { return error_ != 0; }
    bool fetch() {
        pos_ = 0;
        block_.clear();
        if (failed()) return false;
        // Past the last block number the source is no longer asked, since the cast would wrap
        // 65536 to block 0; zero blocks follow instead, so parse still comes to an end.
        if (next_ < MaxBlocks) {
            error_ = source_(static_cast<uint16_t>(next_), block_);
            if (failed()) {
                block_.clear();
                return false;
            }
        }
        ++next_;
        // A last block shorter than 512 bytes needs no padding: when its bytes run out, the next
        // fetch finds no block and supplies zeros.
        if (block_.empty()) block_.assign(DefinitionBlockBytes, 0);
        return true;
    }

    // Held by reference, so the source must outlive the reader.
    const DefinitionSource& source_;
    Bytes block_;
    size_t pos_ = 0;
    size_t next_ = 0;
    int error_ = 0;
    bool damaged_ = false;
};

// Parses the stream into def without judging it; returns the stream's version.
uint16_t parse(StreamReader& in, SbyTableDef& def) {
    const uint16_t version = in.word();
    def.recordLength = in.word();
    // The counts precede all items, so the three lists get their sizes here. Each count is one
    // word, which holds a damaged stream to 65535 elements per list.
    def.fields.resize(in.word());
    def.memos.resize(in.word());
    def.keys.resize(in.word());
    for (SbyField& field : def.fields) {
        field.type = in.byte();
        field.offset = in.word();
        // A field's missing name reads as an empty one; memos and keys below keep the difference.
        field.name = in.text().value_or(std::string());
        field.elements = in.word();
        field.totalSize = in.word();
        field.liesOver = in.word() != 0;
        field.number = in.word();
        if (hasPicture(field.type)) {
            field.declaredLength = in.word();
            field.picture = in.text().value_or(std::string());
        }
        if (hasExtraBytes(field.type)) {
            field.extra[0] = in.byte();
            field.extra[1] = in.byte();
        }
    }
    for (SbyMemo& memo : def.memos) {
        memo.name = in.text();
        memo.secondName = in.text();
        memo.size = in.word();
        memo.attributes = in.word();
    }
    for (size_t k = 0; k < def.keys.size(); ++k) {
        SbyKey& key = def.keys[k];
        key.name = in.text();
        key.secondName = in.text();
        key.attributes = in.byte();
        // The number is not in the stream; a key's position gives it.
        key.number = static_cast<uint8_t>(k);
        key.parts.resize(in.word());
        for (SbyKeyPart& part : key.parts) {
            part.field = in.word();
            part.descending = in.word() != 0;
        }
    }
    return version;
}

// Tells whether a parsed definition can be worked with. Field numbers must equal their positions
// because key components refer to fields by position in def.fields.
bool usable(uint16_t version, const SbyTableDef& def) {
    if (version != DefinitionVersion || def.recordLength > limits::RecordLength ||
        def.keys.size() > MaxKeys || def.memos.size() > limits::Memos)
        return false;
    for (size_t i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].number != i) return false;
    for (const SbyMemo& memo : def.memos)
        if (memo.size > limits::MemoSize) return false;
    for (const SbyKey& key : def.keys)
        for (const SbyKeyPart& part : key.parts)
            if (part.field >= def.fields.size() ||
                checkKeyComponent(def.fields[part.field], def.recordLength) != 0)
                return false;
    return true;
}

bool sameField(const SbyField& a, const SbyField& b) {
    return a.type == b.type && a.offset == b.offset && a.elements == b.elements &&
           a.totalSize == b.totalSize && a.liesOver == b.liesOver && a.number == b.number;
}

bool sameKey(const SbyKey& stored, const SbyKey& declared) {
    const auto parts = storedParts(declared);
    return stored.attributes == declared.attributes &&
           std::equal(stored.parts.begin(), stored.parts.end(), parts.begin(), parts.end(),
                      [](const SbyKeyPart& a, const SbyKeyPart& b) {
                          return a.field == b.field && a.descending == b.descending;
                      });
}

} // namespace

Bytes encodeDefinition(const SbyTableDef& def) {
    StreamWriter out;
    out.word(DefinitionVersion);
    out.word(def.recordLength);
    out.word(static_cast<uint16_t>(def.fields.size()));
    out.word(static_cast<uint16_t>(def.memos.size()));
    out.word(static_cast<uint16_t>(def.keys.size()));
    for (const SbyField& field : def.fields) {
        out.byte(field.type);
        out.word(field.offset);
        out.text(field.name);
        out.word(field.elements);
        out.word(field.totalSize);
        out.word(field.liesOver ? 1 : 0);
        out.word(field.number);
        if (hasPicture(field.type)) {
            out.word(field.declaredLength);
            out.text(field.picture);
        }
        if (hasExtraBytes(field.type)) {
            out.byte(field.extra[0]);
            out.byte(field.extra[1]);
        }
    }
    for (const SbyMemo& memo : def.memos) {
        out.text(memo.name);
        out.text(memo.secondName);
        out.word(memo.size);
        out.word(memo.attributes);
    }
    for (const SbyKey& key : def.keys) {
        const auto parts = storedParts(key);
        out.text(key.name);
        out.text(key.secondName);
        out.byte(key.attributes);
        out.word(static_cast<uint16_t>(parts.size()));
        for (const SbyKeyPart& part : parts) {
            out.word(part.field);
            out.word(part.descending ? 1 : 0);
        }
    }
    return out.take();
}

Result writeDefinition(const SbyTableDef& def, const DefinitionSink& sink) {
    const Bytes stream = encodeDefinition(def);
    // Rounds up: 513 bytes give (513 + 511) / 512 = 2 blocks, the second with 1 byte. The five
    // leading words make a stream at least 10 bytes long, so there is at least one block.
    const size_t blocks = (stream.size() + DefinitionBlockBytes - 1) / DefinitionBlockBytes;
    // Tested before the first call of the sink, so a stream that is too long writes nothing. A
    // sink error in the loop below leaves the earlier blocks written.
    if (blocks > MaxBlocks) return err::DeclarationMismatch;
    const std::span<const uint8_t> all(stream);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t start = b * DefinitionBlockBytes;
        const size_t length = std::min(DefinitionBlockBytes, stream.size() - start);
        if (int e = sink(static_cast<uint16_t>(b), all.subspan(start, length))) return e;
    }
    return 0;
}

Result readDefinition(const DefinitionSource& source, SbyTableDef& def) {
    def = SbyTableDef{};
    StreamReader in(source);
    const uint16_t version = parse(in, def);
    int e = in.error();
    // The source's error takes precedence: after a failed read the rest parses as zeros, which
    // would otherwise be reported as an invalid file.
    if (!e && (in.damaged() || !usable(version, def))) e = err::InvalidFile;
    // Drops whatever was parsed, so the caller gets either a whole definition or an empty one.
    if (e) def = SbyTableDef{};
    return e;
}

Result compareDefinition(const DefinitionSource& source, const SbyTableDef& declared) {
    StreamReader in(source);
    SbyTableDef stored;
    const uint16_t version = parse(in, stored);
    if (in.error()) return in.error();
    // The stored definition is not put through usable() here; damage or another version simply
    // counts as a difference.
    const bool same = !in.damaged() && version == DefinitionVersion &&
                      stored.recordLength == declared.recordLength &&
                      std::equal(stored.fields.begin(), stored.fields.end(),
                                 declared.fields.begin(), declared.fields.end(), sameField) &&
                      stored.memos.size() == declared.memos.size() &&
                      std::equal(stored.keys.begin(), stored.keys.end(), declared.keys.begin(),
                                 declared.keys.end(), sameKey);
    return same ? 0 : err::DeclarationMismatch;
}

} // namespace qz::sby
