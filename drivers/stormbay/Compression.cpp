#include "drivers/stormbay/Compression.h"

#include <cstring>

namespace qz::sby {
namespace {

constexpr size_t MinRun = 4;

void putNumber(std::vector<uint8_t>& out, size_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// Reads a number of at most 32 bits; false when the input ends inside it or it is longer.
bool getNumber(std::span<const uint8_t> in, size_t& pos, size_t& v) {
    v = 0;
    for (int shift = 0; shift < 32; shift += 7) {
        if (pos >= in.size()) return false;
        const uint8_t b = in[pos++];
        v |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

} // namespace

bool compressRuns(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    const size_t mark = out.size();
    out.reserve(mark + in.size() + in.size() / 2 + 8);
    size_t groupStart = 0;
    bool found = false;
    for (size_t i = 0; i < in.size();) {
        size_t end = i + 1;
        while (end < in.size() && in[end] == in[i]) ++end;
        if (end - i >= MinRun) {
            putNumber(out, i + 1 - groupStart);
            out.insert(out.end(), in.begin() + groupStart, in.begin() + i + 1);
            putNumber(out, end - i - 1);
            groupStart = end;
            found = true;
        }
        i = end;
    }
    if (!found) {
        out.resize(mark);
        return false;
    }
    putNumber(out, in.size() - groupStart);
    out.insert(out.end(), in.begin() + groupStart, in.end());
    return true;
}

bool expandRuns(std::span<const uint8_t> in, size_t length, std::vector<uint8_t>& out) {
    // Sized once and filled in place: growing the vector group by group cost as much again.
    const size_t base = out.size();
    out.resize(base + length);
    uint8_t* const start = out.data() + base;
    size_t produced = 0, pos = 0;
    const auto fail = [&] {
        out.resize(base);
        return false;
    };
    for (;;) {
        size_t literal = 0;
        if (!getNumber(in, pos, literal)) return fail();
        if (literal > length - produced || literal > in.size() - pos) return fail();
        if (literal != 0) std::memcpy(start + produced, in.data() + pos, literal);
        produced += literal;
        pos += literal;
        if (produced == length) return true;
        size_t repeat = 0;
        if (!getNumber(in, pos, repeat)) return fail();
        if (repeat > length - produced || produced == 0) return fail();
        if (repeat != 0) std::memset(start + produced, start[produced - 1], repeat);
        produced += repeat;
        // The final group (often empty) may be left out when a run ends the output.
        if (produced == length) return true;
    }
}

} // namespace qz::sby
