#include "drivers/stormbay/Memos.h"

#include "platform/core/Charset.h"

#include <algorithm>
#include <cstring>

namespace qz::sby {
namespace {

bool converted(const SbyTable& table, const SbyMemo& memo) {
    return table.charset == SbyCharset::Oem && !(memo.attributes & memoattr::Raw);
}

// T, 0xFC, R, memo number: every chunk of one memo starts with it.
Bytes chunkPrefix(const SbyTable& table, const SbyId& record, uint8_t memo) {
    Bytes prefix = memoChunkKey(table.number, record, memo, 0);
    // The last two bytes of a chunk key are its offset; without them the key matches every chunk
    // of the memo.
    prefix.resize(prefix.size() - 2);
    return prefix;
}

bool inMemo(const std::optional<SbyRecord>& chunk, const Bytes& prefix) {
    return chunk && chunk->key().substr(0, prefix.size()) == asKey(prefix);
}

uint16_t offsetOf(const SbyRecord& chunk) {
    const std::string_view key = chunk.key();
    // The offset is stored low byte first. Chunks start at multiples of 256, so that byte is zero
    // and bytewise key order is also offset order: 256 is 00 01, 512 is 00 02.
    return uint16_t(uint8_t(key[key.size() - 2]) | uint8_t(key[key.size() - 1]) << 8);
}

// The memo's text without its trailing blanks, cut into chunks.
std::vector<SbyRecord> chunksOf(const SbyTable& table, const SbyId& record, uint8_t number) {
    const SbyMemo& memo = table.def.memos[number];
    size_t length = memo.buffer.size();
    while (length > 0 && memo.buffer[length - 1] == ' ') --length;
    Bytes text(memo.buffer.begin(), memo.buffer.begin() + ptrdiff_t(length));
    if (converted(table, memo)) ansiToOem(text.data(), text.size());
    std::vector<SbyRecord> chunks;
    // A text of 600 bytes gives chunks at 0, 256 and 512 with 256, 256 and 88 bytes; an all-blank
    // memo gives none. Offsets have to fit the key's two bytes.
    for (size_t at = 0; at < length; at += MemoChunkBytes) {
        const size_t n = std::min(MemoChunkBytes, length - at);
        chunks.push_back(makeRecord(memoChunkKey(table.number, record, number, uint16_t(at)),
                                    std::span<const uint8_t>(text).subspan(at, n)));
    }
    return chunks;
}

void removeFrom(SbyOrderedSet& tree, std::optional<SbyRecord> chunk, const Bytes& prefix) {
    while (inMemo(chunk, prefix)) {
        // The key is copied because chunk is replaced below, and After continues from it although
        // its record is gone.
        const std::string key(chunk->key());
        tree.Remove(key);
        chunk = tree.After(key);
    }
}

// Example: 600 stored bytes become 300 with the first 256 equal. Chunk 0 is kept, chunk 256 is
// replaced by one of 44 bytes, and chunk 512 is removed at the end.
void changeMemo(SbyTable& table, const SbyId& record, uint8_t number) {
    SbyOrderedSet& tree = table.tree;
    const Bytes prefix = chunkPrefix(table, record, number);
    auto stored = tree.AtOrAfter(asKey(prefix));
    for (const SbyRecord& chunk : chunksOf(table, record, number)) {
        if (inMemo(stored, prefix) && stored->keyLength == chunk.keyLength &&
            stored->bytes == chunk.bytes) {
            stored = tree.After(stored->key());
            continue;
        }
        // Stored chunks that overlap the new one go; those beyond it may still be equal.
        const size_t end = offsetOf(chunk) + chunk.data().size();
        while (inMemo(stored, prefix) && offsetOf(*stored) < end) {
            const std::string key(stored->key());
            tree.Remove(key);
            stored = tree.After(key);
        }
        tree.Insert(chunk);
    }
    removeFrom(tree, stored, prefix);
}

} // namespace

void ReadMemos(SbyTable& table, const SbyId& record) {
    for (size_t m = 0; m < table.def.memos.size(); ++m) {
        SbyMemo& memo = table.def.memos[m];
        std::fill(memo.buffer.begin(), memo.buffer.end(), ' ');
        const Bytes prefix = chunkPrefix(table, record, uint8_t(m));
        size_t at = 0;
        for (auto chunk = table.tree.AtOrAfter(asKey(prefix)); inMemo(chunk, prefix);
             chunk = table.tree.After(chunk->key())) {
            const std::string_view data = chunk->data();
            const size_t n = std::min(data.size(), memo.buffer.size() - at);
            if (n == 0) continue; // a full memo buffer, or one of no bytes, takes nothing more
            std::memcpy(memo.buffer.data() + at, data.data(), n);
            if (converted(table, memo))
                oemToAnsi(reinterpret_cast<uint8_t*>(memo.buffer.data() + at), n);
            at += n;
        }
    }
}

void WriteMemos(SbyTable& table, const SbyId& record, SbyMemoWrite mode) {
    for (size_t m = 0; m < table.def.memos.size(); ++m) {
        const uint8_t number = uint8_t(m);
        switch (mode) {
        case SbyMemoWrite::Add:
            // Chunks are inserted without looking for stored ones, so this mode is for a record
            // that has none yet.
            for (const SbyRecord& chunk : chunksOf(table, record, number)) table.tree.Insert(chunk);
            break;
        case SbyMemoWrite::Change:
            changeMemo(table, record, number);
            break;
        case SbyMemoWrite::Delete: {
            const Bytes prefix = chunkPrefix(table, record, number);
            removeFrom(table.tree, table.tree.AtOrAfter(asKey(prefix)), prefix);
            break;
        }
        }
    }
}

} // namespace qz::sby
