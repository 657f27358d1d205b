// Encoding and decoding Stormbay pages: MB/s of page bytes (uncompressed size) for a page of
// customer data records and a page of key entries, each with blank-padded fields (stored
// compressed) and with full fields (stored as they are), beside memcpy of the same bytes.
#include "drivers/stormbay/PageCodec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qz::sby;
using Clock = std::chrono::steady_clock;

constexpr size_t CustomerLength = 354;
constexpr uint32_t FullPage = 4096; // pages split at about this size when they hold many records

std::string bigEndian(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Text of n characters: a word then blanks when padded, letters throughout when full.
std::string field(std::mt19937& rng, size_t n, bool padded) {
    std::string s(n, ' ');
    const size_t used = padded ? 3 + rng() % (n / 2) : n;
    for (size_t i = 0; i < used && i < n; ++i) s[i] = char('A' + (rng() + i) % 26);
    return s;
}

SbyRecordList customerPage(bool padded) {
    std::mt19937 rng(1);
    SbyRecordList records;
    const std::string table = bigEndian(7);
    for (uint32_t r = 100; estimateOf(records, 0) < FullPage; r += 3) {
        std::string image = bigEndian(r) + field(rng, 30, padded) + field(rng, 20, padded) +
                            field(rng, 35, padded) + field(rng, 35, padded) +
                            field(rng, 25, padded) + field(rng, 2, padded) +
                            field(rng, 10, padded) + field(rng, 15, padded) +
                            field(rng, 15, padded);
        image += field(rng, CustomerLength - image.size(), padded);
        SbyRecord rec;
        rec.bytes = table + char(0xF3) + bigEndian(r) + image;
        rec.keyLength = 9;
        records.push_back(rec);
    }
    return records;
}

SbyRecordList keyEntryPage(bool padded) {
    std::mt19937 rng(2);
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back(field(rng, 20, padded) + field(rng, 20, padded));
    std::sort(names.begin(), names.end());
    SbyRecordList records;
    const std::string prefix = bigEndian(7) + char(1);
    for (size_t i = 0; i < names.size() && estimateOf(records, 0) < FullPage; ++i) {
        SbyRecord rec;
        rec.bytes = prefix + names[i] + bigEndian(uint32_t(1000 + i * 5));
        rec.keyLength = uint16_t(rec.bytes.size());
        records.push_back(rec);
    }
    return records;
}

// Runs fn repeatedly for about a fifth of a second and returns MB/s over bytes per run.
template <typename Fn> double rate(size_t bytes, Fn fn) {
    size_t runs = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> spent{};
    do {
        for (int i = 0; i < 64; ++i) fn();
        runs += 64;
        spent = Clock::now() - start;
    } while (spent.count() < 0.2);
    return double(bytes) * double(runs) / spent.count() / 1e6;
}

void measure(const char* name, const SbyRecordList& records) {
    std::vector<uint8_t> image;
    const uint32_t estimate = estimateOf(records, 0);
    if (serializePage(0, estimate, records, image) != 0) {
        std::printf("%s: page does not serialize\n", name);
        return;
    }
    const PageFields f = readPageFields(image);
    const size_t bytes = f.uncompressedSize;
    const double encode =
        rate(bytes, [&] { static_cast<void>(serializePage(0, estimate, records, image)); });
    PageContent content;
    const double decode = rate(bytes, [&] { static_cast<void>(parsePage(image, content)); });
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const double copy = rate(bytes, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    std::printf("%-24s %3zu records %5zu bytes, stored %5u (%s)\n", name, records.size(), bytes,
                f.storedSize, f.storedSize < f.uncompressedSize ? "compressed" : "plain");
    std::printf("    encode %8.1f MB/s   decode %8.1f MB/s   memcpy %9.1f MB/s   "
                "memcpy/encode %6.1f  memcpy/decode %6.1f\n",
                encode, decode, copy, copy / encode, copy / decode);
}

} // namespace

int main() {
    measure("customer, padded", customerPage(true));
    measure("customer, full fields", customerPage(false));
    measure("key entries, padded", keyEntryPage(true));
    measure("key entries, full", keyEntryPage(false));
    return 0;
}
