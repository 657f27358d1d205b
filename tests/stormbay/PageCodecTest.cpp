#include "drivers/stormbay/PageCodec.h"
#include "drivers/stormbay/Compression.h"
#include "drivers/stormbay/InternalError.h"
#include "tests/stormbay/PageTreeSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace qz::sby {
namespace {

using test::listOf;
using test::record;

// Each byte takes the low eight bits of one draw, so the generator moves on by n steps.
std::string randomBytes(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

// Bytes in which no byte repeats four times in a row, so nothing compresses.
std::string noRuns(size_t n) {
    // Counting modulo 251 keeps neighbours different even at the wrap, where 250 is followed by 0.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i % 251);
    return s;
}

std::vector<uint8_t> serialized(uint8_t level, const std::vector<SbyRecord>& records) {
    std::vector<uint8_t> image;
    const SbyRecordList list = listOf(records);
    EXPECT_EQ(serializePage(level, estimateOf(list, level), list, image), 0);
    return image;
}

std::vector<SbyRecord> parsed(const std::vector<uint8_t>& image) {
    PageContent content;
    EXPECT_EQ(parsePage(image, content), 0);
    return test::recordsOf(content.records);
}

TEST(RecordEncoding, FirstRecordCarriesBothLengthsAndNoSharedPrefix) {
    const std::vector<SbyRecord> records = {record("abc", "123"), record("abd", "123"),
                                            record("abd1", "x")};
    std::vector<uint8_t> out;
    ASSERT_EQ(encodeRecords(listOf(records), out), 0);
    const std::vector<uint8_t> expected = {
        0xC0, 6,   0,   3,   0,   'a', 'b', 'c', '1', '2', '3', // first: both lengths, prefix 0
        0x02, 'd', '1', '2', '3',                               // same lengths, shares "ab"
        0xC4, 5,   0,   4,   0,   'x'}; // both lengths change, shares "abd1"
    EXPECT_EQ(out, expected);
    SbyRecordList back;
    ASSERT_EQ(decodeRecords(out, records.size(), false, back), 0);
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].bytes, records[i].bytes);
        EXPECT_EQ(back[i].keyLength, records[i].keyLength);
    }
}

TEST(RecordEncoding, IdenticalRecordsShareAtMost63Bytes) {
    const std::string key(40, 'k'), data(60, 'd');
    const std::vector<SbyRecord> records = {record(key, data), record(key, data)};
    std::vector<uint8_t> out;
    ASSERT_EQ(encodeRecords(listOf(records), out), 0);
    const size_t second = 5 + 100;
    EXPECT_EQ(out[0], FlagTotalLength | FlagKeyLength);
    EXPECT_EQ(out[second], MaxSharedPrefix);
    EXPECT_EQ(out.size(), second + 1 + 100 - 63);
}

TEST(RecordEncoding, RandomLeafAndBranchPagesRoundTrip) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const uint8_t level = round % 3 == 0 ? uint8_t(1 + rng() % 3) : 0;
        std::vector<SbyRecord> records;
        std::string key = "";
        const size_t count = 1 + rng() % 40;
        for (size_t i = 0; i < count; ++i) {
            key = key.substr(0, rng() % (key.size() + 1)) + randomBytes(rng, 1 + rng() % 20);
            std::string data = level ? "" : std::string(rng() % 200, char('a' + rng() % 3));
            records.push_back(record(key, data));
            records.back().child = PageRef(rng());
        }
        const auto image = serialized(level, records);
        EXPECT_EQ(image.size() % UnitBytes, 0u);
        std::optional<std::string> first;
        ASSERT_EQ(firstKeyOf(image, first), 0);
        EXPECT_EQ(first, std::string(records.front().key()));
        const auto back = parsed(image);
        ASSERT_EQ(back.size(), records.size());
        for (size_t i = 0; i < back.size(); ++i) {
            ASSERT_EQ(back[i].bytes, records[i].bytes);
            ASSERT_EQ(back[i].keyLength, records[i].keyLength);
            if (level) {
                ASSERT_EQ(back[i].child, records[i].child);
            }
        }
    }
    std::optional<std::string> first = "";
    ASSERT_EQ(firstKeyOf(serialized(0, {}), first), 0);
    EXPECT_EQ(first, std::nullopt) << "a page without records has no first key";
}

// Probing a leaf for one key finds what decoding the whole page finds, with keys that share
// prefixes (also a key that is the start of the next, so the shared bytes run into the
// data), pages stored compressed or not, and keys between, before and after the records.
TEST(RecordEncoding, ProbingALeafFindsWhatDecodingItFinds) {
    std::mt19937 rng(11);
    std::vector<uint8_t> scratch;
    int compressed = 0;
    for (int round = 0; round < 200; ++round) {
        std::map<std::string, std::string> model;
        if (round == 0) model = {{"ab", "cdX"}, {"abc", "dY"}, {"abcd", "Y"}, {"abcdY", ""}};
        // Keys that share bytes of the data before them, inside its runs, on a compressed page.
        const std::string runs(300, 'X');
        if (round == 1)
            model = {{"ab", "cd" + runs}, {"abcd", runs + "Y"}, {"abcdXXXX", runs}, {"b", runs}};
        std::string key;
        const size_t count = model.size() + 1 + rng() % 40;
        while (model.size() < count) {
            key = key.substr(0, rng() % (key.size() + 1)) +
                  randomBytes(rng, rng() % 4 == 0 ? 0 : 1 + rng() % 12);
            model[key] = round % 2 ? std::string(rng() % 90, char('a' + rng() % 3))
                                   : randomBytes(rng, rng() % 90);
        }
        std::vector<SbyRecord> records;
        for (const auto& [k, d] : model) records.push_back(record(k, d));
        const auto image = serialized(0, records);
        const bool packed =
            readPageFields(image).storedSize < readPageFields(image).uncompressedSize;
        if (round == 1) {
            ASSERT_TRUE(packed);
        }
        compressed += packed;
        std::vector<std::string> probes = {"", std::string(70, '\xFF')};
        for (const auto& [k, d] : model) {
            probes.push_back(k);
            probes.push_back(k + '\0');
            if (!k.empty()) probes.push_back(k.substr(0, k.size() - 1));
        }
        // The whole slot, and the image without its padding as the probed leaves keep it.
        const std::span<const uint8_t> stored =
            std::span(image).first(readPageFields(image).storedSize);
        for (const std::string& probe : probes)
            for (const std::span<const uint8_t> given : {std::span(image), stored}) {
                SbyRecord out;
                bool found = true;
                ASSERT_EQ(probeLeaf(given, image.size(), probe, out, found, scratch), 0);
                const auto it = model.find(probe);
                ASSERT_EQ(found, it != model.end());
                if (!found) continue;
                EXPECT_EQ(out.key(), it->first);
                EXPECT_EQ(out.data(), it->second);
            }
    }
    EXPECT_GT(compressed, 50) << "most pages of runs are compressed";
}

TEST(RecordEncoding, LongestRecordIsAcceptedOneMoreIsRefused) {
    std::vector<uint8_t> image;
    const std::vector<SbyRecord> longest = {record("k", std::string(MaxRecordBytes - 1, 'x'))};
    EXPECT_EQ(serializePage(0, estimateOf(listOf(longest), 0), listOf(longest), image), 0);
    EXPECT_EQ(parsed(image)[0].bytes, longest[0].bytes);
    const std::vector<SbyRecord> tooLong = {record("k", std::string(MaxRecordBytes, 'x'))};
    EXPECT_EQ(serializePage(0, estimateOf(listOf(tooLong), 0), listOf(tooLong), image),
              check::RecordTooLong);
}

// A group is a count of literals, the literals, and how often the last literal repeats after that.
// "abcXXXXXX" becomes 4, "abcX", 5: the first X is a literal and five more follow. The last group,
// 1 and "f", ends the stream and needs no repeat count.
TEST(PageCompression, GroupsOfLiteralsAndRepeats) {
    const std::string input = "abcXXXXXXdeYYYYf";
    std::vector<uint8_t> out;
    ASSERT_TRUE(compressRuns({reinterpret_cast<const uint8_t*>(input.data()), input.size()}, out));
    const std::vector<uint8_t> expected = {4, 'a', 'b', 'c', 'X', 5, 3, 'd', 'e', 'Y', 3, 1, 'f'};
    EXPECT_EQ(out, expected);
    std::vector<uint8_t> back;
    ASSERT_TRUE(expandRuns(out, input.size(), back));
    EXPECT_EQ(std::string(back.begin(), back.end()), input);

    // Long groups take several bytes of 7 bits; a run at the very end leaves an empty group.
    const std::string tail = noRuns(200) + std::string(300, 'z');
    // The first group has 201 literals, the 200 bytes and the first z. The low seven bits go first
    // with the top bit set to say more follows: 201 is 73 + 128, giving 0xC9 and then 1.
    out.clear();
    ASSERT_TRUE(compressRuns({reinterpret_cast<const uint8_t*>(tail.data()), tail.size()}, out));
    EXPECT_EQ(out[0], 0x80 | (201 & 0x7F));
    EXPECT_EQ(out[1], 201 >> 7);
    EXPECT_EQ(out.back(), 0) << "final group of no literals";
    back.clear();
    ASSERT_TRUE(expandRuns(out, tail.size(), back));
    EXPECT_EQ(std::string(back.begin(), back.end()), tail);
}

// The stream is exactly the one the rule gives (maximal runs of equal bytes; a run of four or
// more ends a group), on inputs with runs of every length at every alignment.
TEST(PageCompression, GroupsFollowTheMaximalRunsOfTheInput) {
    const auto byTheRule = [](const std::vector<uint8_t>& in) {
        std::vector<uint8_t> out;
        const auto number = [&](size_t v) {
            for (; v >= 0x80; v >>= 7) out.push_back(uint8_t(v | 0x80));
            out.push_back(uint8_t(v));
        };
        size_t group = 0;
        for (size_t i = 0, end = 0; i < in.size(); i = end) {
            for (end = i + 1; end < in.size() && in[end] == in[i];) ++end;
            if (end - i < 4) continue;
            number(i + 1 - group);
            out.insert(out.end(), in.begin() + ptrdiff_t(group), in.begin() + ptrdiff_t(i) + 1);
            number(end - i - 1);
            group = end;
        }
        if (group == 0) return std::optional<std::vector<uint8_t>>();
        number(in.size() - group);
        out.insert(out.end(), in.begin() + ptrdiff_t(group), in.end());
        return std::optional(out);
    };
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> in;
        const size_t size = rng() % (round < 1000 ? 24 : 600);
        while (in.size() < size) {
            const uint8_t b = uint8_t(rng() % 3);
            in.insert(in.end(), std::min<size_t>(rng() % (rng() % 8 ? 6 : 300), size - in.size()),
                      b);
            if (in.size() < size) in.push_back(uint8_t(rng()));
        }
        std::vector<uint8_t> out = {0xEE};
        const auto want = byTheRule(in);
        ASSERT_EQ(compressRuns(in, out), want.has_value()) << round;
        ASSERT_EQ(out[0], 0xEE) << "what out held stays";
        if (!want) {
            ASSERT_EQ(out.size(), 1u);
            continue;
        }
        ASSERT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), *want) << round;
        std::vector<uint8_t> back;
        ASSERT_TRUE(expandRuns({out.data() + 1, out.size() - 1}, in.size(), back));
        ASSERT_EQ(back, in);
        // Expanded a part at a time, each part holds what the whole expansion holds; with
        // parts passed over (stopping inside groups), what is expanded after them still does.
        for (const bool passing : {false, true}) {
            std::vector<uint8_t> parts(in.size(), 0xEE);
            std::vector<bool> known(in.size());
            SbyRunExpander expander({out.data() + 1, out.size() - 1}, parts);
            size_t reached = 0;
            for (size_t upTo = rng() % 8; upTo < in.size() + 8; upTo += 1 + rng() % 40) {
                const size_t n = std::min(upTo, in.size());
                if (passing && rng() % 2) {
                    ASSERT_TRUE(expander.skipTo(upTo)) << round;
                    // The byte before is kept: a run after it repeats it.
                    if (n > reached) known[n - 1] = true;
                } else {
                    ASSERT_TRUE(expander.expandTo(upTo)) << round;
                    for (size_t i = reached; i < n; ++i) known[i] = true;
                }
                reached = std::max(reached, n);
                for (size_t i = 0; i < in.size(); ++i) {
                    if (known[i]) {
                        ASSERT_EQ(parts[i], in[i]) << round << " at " << i;
                    }
                }
            }
        }
    }
}

// Streams the compressor does not write but a page may hold (empty literals between runs,
// counts of several bytes): passing over any part and expanding the rest gives what the
// whole expansion gives from the byte before the part's end.
TEST(PageCompression, PassingOverPartsOfAnyStreamKeepsWhatFollows) {
    const std::vector<uint8_t> longRun = {2, 'a', 'b', 0x90, 0x01, 3, 'c', 'd', 'e'};
    std::vector<uint8_t> longLiteral = {0x82, 0x01};
    for (int i = 0; i < 130; ++i) longLiteral.push_back(uint8_t('A' + i % 7));
    longLiteral.insert(longLiteral.end(), {5, 0, 3, 1, 'z', 0});
    const struct {
        std::vector<uint8_t> stream;
        size_t length;
    } cases[] = {
        {{2, 'a', 'b', 3, 0, 2, 1, 'c'}, 8},
        {{1, 'x', 4, 0, 0, 0, 6, 2, 'y', 'y', 1}, 14},
        {longRun, 149},
        {longLiteral, 139},
    };
    for (const auto& [stream, length] : cases) {
        std::vector<uint8_t> whole;
        ASSERT_TRUE(expandRuns(stream, length, whole));
        for (size_t first = 0; first <= length; ++first)
            for (size_t second = first; second <= length; ++second) {
                std::vector<uint8_t> out(length, 0xEE);
                SbyRunExpander expander(stream, out);
                ASSERT_TRUE(expander.skipTo(first));
                ASSERT_TRUE(expander.skipTo(second));
                ASSERT_TRUE(expander.expandTo(length));
                const size_t from = second == 0 ? 0 : second - 1;
                ASSERT_TRUE(std::equal(out.begin() + ptrdiff_t(from), out.end(),
                                       whole.begin() + ptrdiff_t(from)))
                    << first << " then " << second;
            }
    }
}

// Pages are encoded and compressed in room kept from page to page: an image does not depend
// on what was serialized before it, whatever its kind.
TEST(PageCompression, AnImageDependsOnItsPageAlone) {
    std::mt19937 rng(11);
    const std::vector<std::vector<SbyRecord>> pages = {
        {record("a", std::string(9000, ' ') + "x"), record("b", randomBytes(rng, 3000))},
        {record("k", noRuns(700))},
        {record("m", std::string(40, 'z')), record("n", "short")},
        {},
    };
    std::vector<std::vector<uint8_t>> first;
    for (const auto& page : pages) first.push_back(serialized(0, page));
    for (size_t i = pages.size(); i-- > 0;)
        EXPECT_EQ(serialized(0, pages[i]), first[i]) << "page " << i;
}

// The two sizes in the header tell whether a page is compressed: equal means stored as it is, a
// smaller stored size means packed. Space is handed out in whole units, so saving a few bytes
// within the same unit gains nothing.
TEST(PageCompression, UsedOnlyWhenItSavesAUnit) {
    const auto fields = [](const std::vector<SbyRecord>& records) {
        return readPageFields(serialized(0, records));
    };
    // No run of four equal bytes anywhere: stored as it is.
    const auto plain = fields({record("key", noRuns(1000))});
    EXPECT_EQ(plain.storedSize, plain.uncompressedSize);
    // Runs that shrink the page within the same number of units: stored as it is.
    const auto same = fields({record("key", noRuns(400) + std::string(8, 'a'))});
    EXPECT_EQ(same.storedSize, same.uncompressedSize);
    // A page of mostly blanks needs far fewer units compressed.
    const std::vector<SbyRecord> blanks = {record("key", std::string(3000, ' ') + "end")};
    const auto image = serialized(0, blanks);
    const auto packed = readPageFields(image);
    EXPECT_LT(packed.storedSize, packed.uncompressedSize);
    EXPECT_EQ(image.size(), UnitBytes);
    EXPECT_EQ(parsed(image)[0].bytes, blanks[0].bytes);
    // Branch child references are never compressed.
    std::vector<SbyRecord> seps = {record(std::string(600, 's')), record(std::string(601, 's'))};
    // The header takes 13 bytes and each reference 4, so the references start at bytes 13 and 17.
    // Four equal bytes in each make the checks below independent of byte order.
    seps[0].child = 0x01010101;
    seps[1].child = 0x02020202;
    const auto branch = serialized(1, seps);
    EXPECT_LT(readPageFields(branch).storedSize, readPageFields(branch).uncompressedSize);
    EXPECT_EQ(branch[13], 1);
    EXPECT_EQ(branch[17], 2);
}

TEST(PageImage, HeaderFieldsAndPadding) {
    const std::vector<SbyRecord> records = {record("", ""), record("ab", "cdef")};
    std::vector<uint8_t> image;
    ASSERT_EQ(serializePage(0, 300, listOf(records), image), 0);
    const PageFields f = readPageFields(image);
    EXPECT_EQ(f.storedSize, 13 + 5 + 5 + 6);
    EXPECT_EQ(f.uncompressedSize, f.storedSize);
    EXPECT_EQ(f.sizeEstimate, 300);
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.level, 0);
    ASSERT_EQ(image.size(), UnitBytes);
    for (size_t i = f.storedSize; i < image.size(); ++i) ASSERT_EQ(image[i], PaddingByte) << i;
    EXPECT_EQ(estimateOf(listOf(records), 0), 13u + 5 + 11);
}

TEST(PageImage, EstimateAndSizeLimitsAreChecks) {
    std::vector<uint8_t> image;
    const std::vector<SbyRecord> records = {record("ab", "cdef")};
    EXPECT_EQ(serializePage(0, estimateOf(listOf(records), 0) - 1, listOf(records), image),
              check::EstimateExceeded);
    const std::vector<SbyRecord> big = {record("a", noRuns(8000)), record("b", noRuns(8000))};
    EXPECT_EQ(serializePage(0, estimateOf(listOf(big), 0), listOf(big), image), check::PageTooLong);
}

// Damaged images are reported with the check that fails, whatever their bytes.
TEST(PageImage, MalformedImagesAreReported) {
    const auto good = serialized(0, {record("abc", noRuns(300)), record("abd", "x")});
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        int check;
    };
    const Case cases[] = {
        {"stored size beyond the slot", 5, 0x09, check::SlotSizeMismatch},
        {"uncompressed size too short", 7, 0x00, check::DecodedLength},
        {"record count too high", 10, 9, check::DecodedLength},
        {"record count too low", 10, 1, check::DecodedLength},
        {"level makes room for child references", 12, 200, check::DecodedLength},
        {"shared prefix on the first record", 13, 0xC5, check::DecodedLength},
        {"key longer than the record", 17, 0xFF, check::DecodedLength},
    };
    for (const Case& c : cases) {
        auto image = good;
        image[c.at] = c.value;
        PageContent content;
        EXPECT_EQ(parsePage(image, content), c.check) << c.what;
        // A probe for a key after every record meets the same damage.
        SbyRecord out;
        bool found = false;
        std::vector<uint8_t> scratch;
        EXPECT_EQ(probeLeaf(image, image.size(), "zzz", out, found, scratch), c.check) << c.what;
    }
    {
        // A compressed page whose first record's run of blanks (after the bytes a next record
        // may share) is counted far past the page: every probe meets it, one for a key before
        // that record too.
        auto image = serialized(
            0, {record("abc", noRuns(100) + std::string(300, ' ') + "x"), record("abd", "x")});
        ASSERT_LT(readPageFields(image).storedSize, readPageFields(image).uncompressedSize);
        // The page's header, the literal's count, the record's head, key, data and first blank.
        ASSERT_EQ(image[13 + 1 + 5 + 3 + 100 + 1 + 1], 299 >> 7) << "the run count's high byte";
        image[13 + 1 + 5 + 3 + 100 + 1 + 1] = 0x7F;
        PageContent content;
        EXPECT_EQ(parsePage(image, content), check::DecodedLength);
        for (const char* probe : {"", "abc", "abd", "zzz"}) {
            SbyRecord out;
            bool found = false;
            std::vector<uint8_t> scratch;
            EXPECT_EQ(probeLeaf(image, image.size(), probe, out, found, scratch),
                      check::DecodedLength)
                << probe;
        }
    }
    PageContent content;
    EXPECT_EQ(parsePage(std::span(good).first(100), content), check::SlotSizeMismatch);
    {
        // An image without its padding that also lacks stored bytes, or given with the size of
        // another slot.
        SbyRecord out;
        bool found = false;
        std::vector<uint8_t> scratch;
        const size_t stored = readPageFields(good).storedSize;
        EXPECT_EQ(
            probeLeaf(std::span(good).first(stored - 1), good.size(), "zzz", out, found, scratch),
            check::SlotSizeMismatch);
        EXPECT_EQ(probeLeaf(good, good.size() + UnitBytes, "zzz", out, found, scratch),
                  check::SlotSizeMismatch);
    }
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
    } streams[] = {
        {"empty stream", {}},
        {"repeat with no literal before it", {0, 5}},
        {"repeat past the end", {1, 'a', 9}},
        {"literals past the end", {9, 'a'}},
        {"number too long", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const auto& s : streams) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(expandRuns(s.stream, 5, out)) << s.what;
        out.assign(5, 0);
        EXPECT_FALSE(SbyRunExpander(s.stream, out).expandTo(5)) << s.what;
        EXPECT_FALSE(SbyRunExpander(s.stream, out).skipTo(5)) << s.what;
    }
}

// A page's record list against a plain model through inserts, replacements (shorter and
// longer, also with bytes taken from the list itself), removals, splits and copies: every
// record reads back as the model has it, and bytes left behind do not pile up.
TEST(RecordList, FollowsAModelAndKeepsItsBufferBounded) {
    std::mt19937 rng(5);
    SbyRecordList list;
    std::vector<SbyRecord> model;
    const auto fresh = [&] {
        SbyRecord r = record(randomBytes(rng, rng() % 20), randomBytes(rng, rng() % 400));
        r.child = PageRef(rng());
        return r;
    };
    for (int step = 0; step < 5000; ++step) {
        const unsigned op = rng() % 10;
        const size_t n = model.size();
        // Half of the inserts and replacements take their bytes from a record of the list.
        const bool own = n > 0 && rng() % 2;
        const size_t source = own ? rng() % n : 0;
        if (n == 0 || op < 4) {
            const size_t at = rng() % (n + 1);
            const SbyRecord r = own ? SbyRecord(list[source]) : fresh();
            if (own)
                list.insert(at, list[source]);
            else
                list.insert(at, r);
            model.insert(model.begin() + ptrdiff_t(at), r);
        } else if (op < 7) {
            const size_t at = rng() % n;
            const SbyRecord r = own ? SbyRecord(list[source]) : fresh();
            if (own)
                list.replace(at, list[source].bytes, list[source].keyLength);
            else
                list.replace(at, r.bytes, r.keyLength);
            model[at].bytes = r.bytes;
            model[at].keyLength = r.keyLength;
        } else if (op < 9) {
            const size_t at = rng() % n;
            list.erase(at);
            model.erase(model.begin() + ptrdiff_t(at));
        } else {
            const size_t from = rng() % (n + 1);
            SbyRecordList tail;
            list.moveTail(from, tail);
            std::vector<SbyRecord> rest(model.begin() + ptrdiff_t(from), model.end());
            model.resize(from);
            if (rng() % 2) {
                list = tail; // a copy
                model = rest;
            }
        }
        if (model.size() > 150) {
            SbyRecordList dropped;
            list.moveTail(100, dropped);
            model.resize(100);
        }
        ASSERT_EQ(list.size(), model.size()) << "step " << step;
        size_t live = 0;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(list[i].bytes, model[i].bytes) << "step " << step << " record " << i;
            ASSERT_EQ(list.key(i), model[i].key()) << "step " << step << " record " << i;
            ASSERT_EQ(list.child(i), model[i].child) << "step " << step << " record " << i;
            live += model[i].totalLength();
        }
        ASSERT_LE(list.memoryBytes(), 3 * live + 8192) << "step " << step;
    }
    // Removing most records gives their room back.
    while (list.size() < 100) list.push_back(fresh());
    while (list.size() > 5) list.erase(0);
    EXPECT_LE(list.memoryBytes(), 8192u);
}

// A page read from its slot holds its records in one buffer of about their size.
TEST(RecordList, ADecodedPageTakesOneBufferOfItsRecordsSize) {
    std::mt19937 rng(9);
    std::vector<SbyRecord> records;
    std::string key;
    size_t bytes = 0;
    for (int i = 0; i < 60; ++i) {
        key = key.substr(0, rng() % (key.size() + 1)) + randomBytes(rng, 1 + rng() % 20);
        records.push_back(record(key, std::string(rng() % 200, 'd')));
        bytes += records.back().totalLength();
    }
    PageContent content;
    ASSERT_EQ(parsePage(serialized(0, records), content), 0);
    EXPECT_LE(content.records.memoryBytes(), bytes + 64 + records.size() * 16);
}

// A list handed to the decoder may have held another page: whatever it held, bigger or
// smaller, compressed or not, the page reads back alone and the list keeps no more than
// about twice the room the page needs. A damaged page into such a list is reported.
TEST(RecordList, APageDecodedIntoAUsedListReadsBackAlone) {
    std::mt19937 rng(3);
    const auto page = [&](size_t count, size_t dataBytes, bool runs) {
        std::vector<SbyRecord> records;
        for (size_t i = 0; i < count; ++i)
            records.push_back(
                record("k" + std::to_string(1000 + i),
                       runs ? std::string(dataBytes, ' ') : randomBytes(rng, dataBytes)));
        return records;
    };
    const struct {
        const char* what;
        std::vector<SbyRecord> before, after;
    } cases[] = {
        {"a small page after a large one", page(60, 200, false), page(3, 10, false)},
        {"a large page after a small one", page(3, 10, false), page(60, 200, false)},
        {"a compressed page after a larger compressed one", page(40, 300, true),
         page(5, 300, true)},
        {"a compressed page after a plain one", page(20, 100, false), page(30, 300, true)},
        {"a page without records after one with", page(20, 100, false), {}},
    };
    for (const auto& c : cases) {
        for (const bool roomToGrow : {false, true}) {
            PageContent content;
            ASSERT_EQ(parsePage(serialized(0, c.before), content, roomToGrow), 0) << c.what;
            ASSERT_EQ(parsePage(serialized(0, c.after), content, roomToGrow), 0) << c.what;
            const auto back = test::recordsOf(content.records);
            ASSERT_EQ(back.size(), c.after.size()) << c.what;
            size_t bytes = 0;
            for (size_t i = 0; i < back.size(); ++i) {
                EXPECT_EQ(back[i].bytes, c.after[i].bytes) << c.what << " record " << i;
                EXPECT_EQ(back[i].keyLength, c.after[i].keyLength) << c.what << " record " << i;
                bytes += c.after[i].totalLength();
            }
            EXPECT_LE(content.records.memoryBytes(),
                      2 * SbyRecordList::memoryFor(back.size(), bytes) + 1024)
                << c.what;
        }
    }
    auto damaged = serialized(0, page(10, 50, true));
    damaged[10] = 9; // the record count
    PageContent content;
    ASSERT_EQ(parsePage(serialized(0, page(30, 100, false)), content), 0);
    EXPECT_EQ(parsePage(damaged, content), check::DecodedLength);
}

} // namespace
} // namespace qz::sby
