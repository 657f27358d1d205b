#include "drivers/stormbay/Compression.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::sby {
namespace {

constexpr size_t MinRun = 4;
constexpr size_t ShortCopy = 16;
constexpr size_t ShortFill = 32;

uint8_t* putNumber(uint8_t* out, size_t v) {
    while (v >= 0x80) {
        *out++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *out++ = uint8_t(v);
    return out;
}

// Where the first MinRun equal bytes at or after `at` begin; the end when there are none.
// Eight bytes at a time: e holds a zero byte k where byte k equals byte k + 1, so zero bytes
// k, k + 1 and k + 2 mean four equal bytes from k (for k up to 4 within the word).
size_t nextRun(const uint8_t* in, size_t at, size_t n) {
    static_assert(std::endian::native == std::endian::little);
#if defined(__SSE2__)
    // Sixteen places at a time where the processor has the vectors: a place's bit is set when
    // its byte equals each of the three after it.
    for (; at + 16 + MinRun - 1 <= n; at += 16) {
        const auto load = [&](size_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + k));
        };
        const __m128i a = load(0);
        const __m128i same =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, load(1)), _mm_cmpeq_epi8(a, load(2))),
                          _mm_cmpeq_epi8(a, load(3)));
        if (const unsigned starts = unsigned(_mm_movemask_epi8(same)))
            return at + size_t(std::countr_zero(starts));
    }
#endif
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t FirstFive = 0x0000008080808080ULL;
    for (; at + sizeof(uint64_t) <= n; at += 5) {
        uint64_t w;
        std::memcpy(&w, in + at, sizeof w);
        const uint64_t e = w ^ (w >> 8);
        const uint64_t zero = ~(((e & Low7) + Low7) | e | Low7);
        const uint64_t starts = zero & (zero >> 8) & (zero >> 16) & FirstFive;
        if (starts) return at + size_t(std::countr_zero(starts)) / 8;
    }
    for (; at + MinRun <= n; ++at)
        if (in[at] == in[at + 1] && in[at] == in[at + 2] && in[at] == in[at + 3]) return at;
    return n;
}

// Where the run of in[at - 1]'s value that goes on at `at` ends: eight bytes at a time, as
// a page's runs are mostly long stretches of blanks.
size_t runEnd(const uint8_t* in, size_t at, size_t n) {
    const uint8_t value = in[at - 1];
#if defined(__SSE2__)
    const __m128i all = _mm_set1_epi8(char(value));
    for (; at + 16 <= n; at += 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(w, all)));
        if (same != 0xFFFF) return at + size_t(std::countr_zero(~same));
    }
#endif
    const uint64_t same = 0x0101010101010101ULL * value;
    for (; at + sizeof(uint64_t) <= n; at += sizeof(uint64_t)) {
        uint64_t w;
        std::memcpy(&w, in + at, sizeof w);
        if (const uint64_t differ = w ^ same) return at + size_t(std::countr_zero(differ)) / 8;
    }
    while (at < n && in[at] == value) ++at;
    return at;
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

// Reads the count of the next group and checks it: a literal lies within the input and
// the output's room, a run within the room and after a byte it can repeat.
inline bool groupCount(std::span<const uint8_t> in, size_t& pos, bool literal, size_t produced,
                       size_t room, size_t& n) {
    // Most counts take one byte.
    if (pos < in.size() && in[pos] < 0x80)
        n = in[pos++];
    else if (!getNumber(in, pos, n))
        return false;
    if (n > room) return false;
    return literal ? n <= in.size() - pos : produced != 0;
}

} // namespace

size_t compressRunsInto(std::span<const uint8_t> in, std::span<uint8_t> out) {
    const size_t n = in.size();
    if (out.size() < compressedRoom(n)) return 0;
    uint8_t* o = out.data();
    const uint8_t* const outEnd = out.data() + out.size();
    const uint8_t* const p = in.data();
    size_t groupStart = 0;
    bool found = false;
    // Groups start where a run ended, so the first four equal bytes found begin a whole run.
    for (size_t run = nextRun(p, 0, n); run < n; run = nextRun(p, groupStart, n)) {
        const size_t end = runEnd(p, run + MinRun, n);
        const size_t literal = run + 1 - groupStart;
        o = putNumber(o, literal);
        // Most literals are short: where there is room, a copy of a fixed size stands in for
        // the call, and the bytes it writes beyond the literal are written again after it.
        if (literal <= ShortCopy && outEnd - o >= ptrdiff_t(ShortCopy) &&
            n - groupStart >= ShortCopy)
            std::memcpy(o, p + groupStart, ShortCopy);
        else
            std::memcpy(o, p + groupStart, literal);
        o = putNumber(o + literal, end - run - 1);
        groupStart = end;
        found = true;
    }
    if (!found) return 0;
    o = putNumber(o, n - groupStart);
    if (n > groupStart) std::memcpy(o, p + groupStart, n - groupStart);
    o += n - groupStart;
    return size_t(o - out.data());
}

bool compressRuns(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    const size_t mark = out.size();
    out.resize(mark + compressedRoom(in.size()));
    const size_t n = compressRunsInto(in, std::span(out).subspan(mark));
    out.resize(mark + n);
    return n != 0;
}

bool expandRuns(std::span<const uint8_t> in, size_t length, std::vector<uint8_t>& out) {
    // Sized once and filled in place: growing the vector group by group cost as much again.
    const size_t base = out.size();
    out.resize(base + length);
    if (expandRunsInto(in, {out.data() + base, length})) return true;
    out.resize(base);
    return false;
}

bool expandRunsInto(std::span<const uint8_t> in, std::span<uint8_t> out) {
    return SbyRunExpander(in, out).expandTo(out.size());
}

bool SbyRunExpander::expandTo(size_t bytes) {
    // Worked on in locals: stores through the output's bytes could alias the members, which
    // the compiler would then reload and store again around every copy.
    const std::span<const uint8_t> source = in_;
    const uint8_t* const in = source.data();
    const size_t inSize = source.size();
    uint8_t* const out = out_.data();
    const size_t length = out_.size();
    size_t pos = pos_, produced = produced_, left = left_;
    bool literal = literalNext_;
    bytes = std::min(bytes, length);
    const auto keep = [&](bool ok) {
        pos_ = pos;
        produced_ = produced;
        left_ = left;
        literalNext_ = literal;
        return ok;
    };
    // The rest of a group a skip stopped inside, checked whole when it was read.
    if (left != 0 && produced < bytes) {
        uint8_t* const at = out + produced;
        if (literal) {
            std::memset(at, at[-1], left);
        } else {
            std::memcpy(at, in + pos, left);
            pos += left;
        }
        produced += left;
        left = 0;
    }
    // A stream always opens with a literal count, even one that produces nothing.
    while (produced < bytes || (pos == 0 && literal)) {
        size_t n = 0;
        if (!groupCount(source, pos, literal, produced, length - produced, n)) return keep(false);
        uint8_t* const at = out + produced;
        const size_t room = length - produced;
        // Most groups are short: where there is room, one or two copies or fills of a fixed
        // size stand in for the call, and the bytes they write beyond the group are written
        // again by the groups after it. So does one longer fill for the runs of blanks that
        // fill most fields of a record.
        if (literal) {
            const size_t inRoom = std::min(room, inSize - pos);
            if (n <= ShortCopy && inRoom >= ShortCopy) {
                std::memcpy(at, in + pos, ShortCopy);
            } else if (n <= 2 * ShortCopy && inRoom >= 2 * ShortCopy) {
                std::memcpy(at, in + pos, ShortCopy);
                std::memcpy(at + ShortCopy, in + pos + ShortCopy, ShortCopy);
            } else if (n != 0) {
                std::memcpy(at, in + pos, n);
            }
            pos += n;
        } else {
            const uint8_t value = at[-1];
            if (n <= ShortFill && room >= ShortFill) {
                std::memset(at, value, ShortFill);
            } else if (n <= 2 * ShortFill && room >= 2 * ShortFill) {
                std::memset(at, value, ShortFill);
                std::memset(at + ShortFill, value, ShortFill);
            } else if (n <= 4 * ShortFill && room >= 4 * ShortFill) {
                std::memset(at, value, 4 * ShortFill);
            } else if (n != 0) {
                std::memset(at, value, n);
            }
        }
        produced += n;
        literal = !literal;
        // The final group (often empty) may be left out when a run ends the output.
        if (produced == length) return keep(true);
    }
    return keep(true);
}

bool SbyRunExpander::skipTo(size_t bytes) {
    const uint8_t* const in = in_.data();
    const size_t inSize = in_.size();
    const size_t length = out_.size();
    size_t pos = pos_, produced = produced_, left = left_;
    bool literal = literalNext_;
    bytes = std::min(bytes, length);
    if (produced >= bytes) return true;
    // Where the byte a run repeats lies: the last one produced, written or passed.
    const uint8_t* last = produced == 0 ? nullptr : out_.data() + produced - 1;
    // The rest of a group a skip stopped inside, checked whole when it was read.
    if (left != 0) {
        const size_t step = std::min(left, bytes - produced);
        if (!literal) {
            pos += step;
            last = in + pos - 1;
        }
        produced += step;
        left -= step;
    }
    bool ok = true;
    while (produced < bytes) {
        // Most groups take a few steps: a literal and the run after it with one-byte counts,
        // both within the input and ending before `bytes` (so within the output), the run
        // after a byte it repeats. The rest go one at a time below.
        if (literal && produced != 0) {
            while (inSize - pos >= 2) {
                const size_t n = in[pos];
                if (n >= 0x80 || n > inSize - pos - 2 || produced + n >= bytes) break;
                const size_t run = in[pos + 1 + n];
                if (run >= 0x80 || produced + n + run >= bytes) break;
                if (n != 0) last = in + pos + n;
                pos += n + 2;
                produced += n + run;
            }
        }
        size_t n = 0;
        if (!groupCount(in_, pos, literal, produced, length - produced, n)) {
            ok = false;
            break;
        }
        const size_t step = std::min(n, bytes - produced);
        if (literal && step != 0) {
            pos += step;
            last = in + pos - 1;
        }
        produced += step;
        left = n - step;
        literal = !literal;
    }
    if (ok) out_[bytes - 1] = *last;
    pos_ = pos;
    produced_ = produced;
    left_ = left;
    literalNext_ = literal;
    return ok;
}

} // namespace qz::sby
