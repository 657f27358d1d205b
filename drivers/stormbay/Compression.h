#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The run compression of page bodies: groups of (L, L literal bytes, R), where R means R more
// copies of the last literal byte. Numbers are little-endian groups of 7 bits, the high bit
// set when another byte follows. The last group carries no R.
namespace qz::sby {

// Appends the compressed form of in to out. False (out unchanged) when in holds no run of
// four equal bytes, so compressing could not pay.
bool compressRuns(std::span<const uint8_t> in, std::vector<uint8_t>& out);
// What compressing n bytes may take at most: a group takes at least four input bytes, and its
// two numbers take at most one byte more than the repeated bytes they stand for.
constexpr size_t compressedRoom(size_t n) {
    return n + n / 2 + 16;
}
// The same into out, which must hold compressedRoom(in.size()) bytes: the bytes written, 0
// when in holds no run of four equal bytes.
size_t compressRunsInto(std::span<const uint8_t> in, std::span<uint8_t> out);

// Expands in into exactly length bytes appended to out. False (out as it was) when in is
// malformed or does not produce length bytes; never reads outside in.
bool expandRuns(std::span<const uint8_t> in, size_t length, std::vector<uint8_t>& out);
// The same into out, which it fills exactly: false when in is malformed or does not produce
// out.size() bytes (out's bytes are then undefined).
bool expandRunsInto(std::span<const uint8_t> in, std::span<uint8_t> out);

// Expands in into out a part at a time, for a reader that may stop before the end.
class SbyRunExpander {
public:
    SbyRunExpander(std::span<const uint8_t> in, std::span<uint8_t> out) : in_(in), out_(out) {}
    // Expands until at least `bytes` of out (all of it when bytes exceed it) are there; false
    // when the part of in that takes is malformed or in ends before.
    bool expandTo(size_t bytes);
    // Passes over out up to exactly `bytes` without writing it, stopping inside a group where
    // that falls (only the byte before `bytes` is written, as a run after it repeats it); the
    // groups passed are checked as expanding them would. Bytes before it not yet expanded are
    // left undefined.
    bool skipTo(size_t bytes);

private:
    std::span<const uint8_t> in_;
    std::span<uint8_t> out_;
    size_t pos_ = 0;
    size_t produced_ = 0;
    // What is left of the group a skip stopped inside (of the kind before literalNext_).
    size_t left_ = 0;
    bool literalNext_ = true;
};

} // namespace qz::sby
