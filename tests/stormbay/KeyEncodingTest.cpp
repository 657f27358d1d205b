#include "drivers/stormbay/KeyEncoding.h"

#include "platform/core/Charset.h"
#include "tests/stormbay/FormatTestTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace qz::sby {
namespace {

using test::Bytes;

// A table of one field at offset 0 and one key over it.
struct OneField {
    SbyTableDef def;
    // The size serves as record length, total size and declared length, so the image of one value
    // is a whole record.
    OneField(uint8_t type, uint16_t size, bool descending, uint8_t attributes) {
        def.recordLength = size;
        SbyField field;
        field.type = type;
        field.totalSize = size;
        field.declaredLength = size;
        field.name = "F";
        def.fields.push_back(field);
        SbyKey key;
        key.attributes = attributes;
        key.parts.push_back({0, descending});
        def.keys.push_back(key);
    }
    Bytes encode(const Bytes& image, SbyCharset charset = SbyCharset::Ansi) const {
        return encodeKeyValue(def, def.keys[0], image, charset);
    }
};

// Copies the value in the host's byte order. On a little-endian host 256 as int16_t is 00 01,
// which would sort below 1 (01 00) if it were not encoded.
template <typename T> Bytes bytesOf(T value) {
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// The pad sets the kind of string: blanks for type 18, '\0' for type 19. Longer text is cut to the
// width.
Bytes text(const std::string& s, size_t width, char pad = ' ') {
    Bytes b(width, static_cast<uint8_t>(pad));
    std::copy_n(s.begin(), std::min(width, s.size()), b.begin());
    return b;
}

// count is stored as given and may disagree with the text; filler marks the bytes after the text,
// which must not affect the encoding. counted("a", 5, 1, 'q') is 01 'a' 'q' 'q' 'q'.
Bytes counted(const std::string& s, size_t width, uint8_t count, char filler) {
    Bytes b(width, static_cast<uint8_t>(filler));
    b[0] = count;
    std::copy_n(s.begin(), std::min(width - 1, s.size()), b.begin() + 1);
    return b;
}

// Packed decimal: the sign in the first byte's high nibble, then BCD digits.
Bytes packed(int value, size_t size) {
    Bytes b(size, 0);
    unsigned magnitude = static_cast<unsigned>(std::abs(value));
    // Digits go in from the last byte backwards, low nibble first, and stop short of the first
    // byte's high nibble. packed(-120, 3) has room for five digits and gives 90 01 20.
    for (size_t nibble = 0; nibble < 2 * size - 1; ++nibble, magnitude /= 10) {
        const size_t byte = size - 1 - nibble / 2;
        b[byte] |= static_cast<uint8_t>((magnitude % 10) << (nibble % 2 ? 4 : 0));
    }
    if (value < 0) b[0] |= 0x90;
    return b;
}

struct OrderCase {
    const char* name;
    uint8_t type;
    uint16_t size;
    bool descending;
    uint8_t attributes;
    // Images in the expected order; the images of one group encode equal.
    std::vector<std::vector<Bytes>> groups;
};

// Values sit where a plain byte copy would go wrong: either side of zero for signed types,
// 2147483647 and 2147483648 around the top bit, 255 and 256 across a byte boundary. Groups of
// several images hold forms that must encode alike: other letter case, bytes after a terminating
// NUL, filler after a counted string, or a count of 200 in a field with room for 4 characters,
// which counts as 4.
std::vector<OrderCase> orderCases() {
    const uint8_t ci = sbykey::CaseInsensitive;
    return {
        {"signed 32",
         6,
         4,
         false,
         0,
         {{bytesOf<int32_t>(INT32_MIN)},
          {bytesOf<int32_t>(-1)},
          {bytesOf<int32_t>(0)},
          {bytesOf<int32_t>(1)},
          {bytesOf<int32_t>(INT32_MAX)}}},
        {"signed 16",
         2,
         2,
         false,
         0,
         {{bytesOf<int16_t>(-32768)},
          {bytesOf<int16_t>(-1)},
          {bytesOf<int16_t>(0)},
          {bytesOf<int16_t>(256)},
          {bytesOf<int16_t>(32767)}}},
        {"unsigned 32",
         7,
         4,
         false,
         0,
         {{bytesOf<uint32_t>(0)},
          {bytesOf<uint32_t>(2147483647u)},
          {bytesOf<uint32_t>(2147483648u)},
          {bytesOf<uint32_t>(4294967295u)}}},
        {"unsigned 16",
         3,
         2,
         false,
         0,
         {{bytesOf<uint16_t>(0)},
          {bytesOf<uint16_t>(255)},
          {bytesOf<uint16_t>(256)},
          {bytesOf<uint16_t>(65535)}}},
        {"byte", 1, 1, false, 0, {{Bytes{0}}, {Bytes{1}}, {Bytes{200}}}},
        {"descending signed",
         6,
         4,
         true,
         0,
         {{bytesOf<int32_t>(5)}, {bytesOf<int32_t>(1)}, {bytesOf<int32_t>(-3)}}},
        {"double",
         9,
         8,
         false,
         0,
         {{bytesOf(-2.5)}, {bytesOf(-1.0)}, {bytesOf(0.0)}, {bytesOf(3.0)}}},
        {"single",
         8,
         4,
         false,
         0,
         {{bytesOf(-2.5f)}, {bytesOf(-1.0f)}, {bytesOf(0.0f)}, {bytesOf(3.0f)}}},
        {"descending double",
         9,
         8,
         true,
         0,
         {{bytesOf(3.0)}, {bytesOf(0.0)}, {bytesOf(-1.0)}, {bytesOf(-2.5)}}},
        {"descending single",
         8,
         4,
         true,
         0,
         {{bytesOf(3.0f)}, {bytesOf(0.0f)}, {bytesOf(-1.0f)}, {bytesOf(-2.5f)}}},
        {"packed decimal",
         10,
         3,
         false,
         0,
         {{packed(-9999, 3)},
          {packed(-120, 3)},
          {packed(-12, 3)},
          {packed(-3, 3)},
          {packed(0, 3)},
          {packed(5, 3)},
          {packed(120, 3)},
          {packed(9999, 3)}}},
        {"descending packed decimal",
         10,
         3,
         true,
         0,
         {{packed(120, 3)}, {packed(5, 3)}, {packed(0, 3)}, {packed(-3, 3)}, {packed(-120, 3)}}},
        {"case-insensitive",
         18,
         6,
         false,
         ci,
         {{text("ab", 6)}, {text("abc", 6), text("ABC", 6), text("aBc", 6)}, {text("abd", 6)}}},
        {"case-sensitive in collation order",
         18,
         6,
         false,
         0,
         {{text("ABC", 6)},
          {text("Abc", 6)},
          {text("abc", 6)},
          {text("abd", 6)},
          {text("apple", 6)},
          {text("Banana", 6)},
          {text("Zed", 6)},
          {text("zed", 6)}}},
        {"accents after the plain letter",
         18,
         2,
         false,
         0,
         {{text("e", 2)}, {text("\xE9", 2)}, {text("f", 2)}}},
        {"descending string",
         18,
         4,
         true,
         ci,
         {{text("b", 4)}, {text("ab", 4), text("AB", 4)}, {text("a", 4)}, {text("", 4)}}},
        {"blank-padded shorter first",
         18,
         4,
         false,
         0,
         {{text("", 4)}, {text("1", 4)}, {text("a", 4)}, {text("a b", 4)}, {text("ab", 4)}}},
        {"NUL-terminated",
         19,
         5,
         false,
         0,
         {{text("", 5, '\0')},
          {text("a", 5, '\0'), Bytes{'a', 0, 'x', 'y', 'z'}},
          {text("ab", 5, '\0')},
          {text("b", 5, '\0')}}},
        {"length-prefixed",
         20,
         5,
         false,
         ci,
         {{counted("", 5, 0, 'q')},
          {counted("a", 5, 1, 'q'), counted("A", 5, 1, 'z')},
          {counted("ab", 5, 2, '\0')},
          {counted("abcd", 5, 200, 'q'), counted("abcd", 5, 4, '\0')},
          {counted("b", 5, 1, 'q')}}},
    };
}

TEST(KeyEncoding, EncodedValuesSortInKeyOrder) {
    for (const OrderCase& c : orderCases()) {
        SCOPED_TRACE(c.name);
        const OneField table(c.type, c.size, c.descending, c.attributes);
        std::vector<Bytes> previous;
        for (const auto& group : c.groups) {
            const Bytes first = table.encode(group[0]);
            // The encoding keeps the field's width, so the parts of a longer key start at fixed
            // places.
            EXPECT_EQ(first.size(), c.size);
            for (const Bytes& image : group) EXPECT_EQ(table.encode(image), first);
            // Vectors compare lexicographically by unsigned byte. Checking against all earlier
            // groups, not just the neighbour, shows each pair that is out of order.
            for (const Bytes& before : previous) EXPECT_LT(before, first);
            previous.push_back(first);
        }
    }
}

// The images are the same bytes as in the test above; what changes is the charset argument. Just
// the first image of a group is used, so equality within a group is not checked here.
TEST(KeyEncoding, OemFilesOrderTheSameWay) {
    for (const OrderCase& c : orderCases()) {
        SCOPED_TRACE(c.name);
        const OneField table(c.type, c.size, c.descending, c.attributes);
        for (size_t g = 1; g < c.groups.size(); ++g)
            EXPECT_LT(table.encode(c.groups[g - 1][0], SbyCharset::Oem),
                      table.encode(c.groups[g][0], SbyCharset::Oem));
    }
}

// The application's multi-part keys: each record's entries in the order the application
// expects of the key.
TEST(KeyEncoding, ApplicationKeysOrderTheirRecords) {
    test::TestDeclaration customers(test::customerFields, 354, test::customerKeys);
    const SbyTableDef cus = customers.table();
    ASSERT_EQ(customers.lastError(), 0);
    auto customer = [](const std::string& last, const std::string& first,
                       const std::string& address) {
        // Fields outside the key stay blank, even the numeric ones, which does not matter because
        // this key reads bytes 10 to 149.
        Bytes image(354, ' ');
        test::putText(image, 50, 40, last);
        test::putText(image, 10, 40, first);
        test::putText(image, 90, 60, address);
        return image;
    };
    // Letter case must not count: adams has to come before Adamson, although a small a weighs more
    // than a capital A when case counts. With last and first name equal the address decides, so
    // Bob at 1 Pine precedes bob at 3 Pine.
    const std::vector<Bytes> byName = {
        customer("Adams", "Zoe", "9 Elm"),  customer("adams", "Zoe", "9 Elm St"),
        customer("Adamson", "Al", "1 Oak"), customer("Baker", "Ann", "2 Pine"),
        customer("BAKER", "Bob", "1 Pine"), customer("Baker", "bob", "3 Pine"),
    };

    // The last field starts at 109 and takes 8 bytes, hence a record of 117.
    test::TestDeclaration workOrders(test::workOrderFields, 117, test::workOrderKeys,
                                     test::workOrderMemos);
    const SbyTableDef wrk = workOrders.table();
    ASSERT_EQ(workOrders.lastError(), 0);
    auto workOrder = [](int32_t date, const std::string& tech, int32_t time) {
        Bytes image(117, ' ');
        test::putValue(image, 20, date);
        test::putText(image, 36, 20, tech);
        test::putValue(image, 24, time);
        return image;
    };
    // Jones at 901 precedes Smith at 100 because the technician comes before the time, and Smith
    // on 72686 precedes Adams on 72687 because the date comes first.
    const std::vector<Bytes> bySchedTech = {
        workOrder(72686, "Jones", 900),  workOrder(72686, "jones", 901),
        workOrder(72686, "Smith", 100),  workOrder(72687, "Adams", 5000),
        workOrder(72687, "Adams", 5001), workOrder(80000, "", 1),
    };

    struct Case {
        const SbyTableDef& def;
        size_t key;
        const std::vector<Bytes>& records;
    };
    // Key indexes count from 0: 1 is the last name key, 3 the one over date, technician and time.
    for (const Case& c : {Case{cus, 1, byName}, Case{wrk, 3, bySchedTech}}) {
        std::vector<Bytes> entries;
        for (size_t r = 0; r < c.records.size(); ++r) {
            // Record numbers fall as r rises (100, 99, 98), so if two records tied on their
            // fields, the trailing number would put them in the wrong order and the test would
            // fail.
            const auto entry = buildEntry(c.def, c.def.keys[c.key], c.records[r], toId(7),
                                          toId(static_cast<uint32_t>(100 - r)), SbyCharset::Ansi);
            ASSERT_TRUE(entry);
            entries.push_back(entry->key);
        }
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
        // is_sorted accepts equal neighbours; this rules them out.
        EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end());
    }
}

// With duplicates the record number ends the key, so equal values order by record number;
// without, it is the entry's data.
TEST(KeyEncoding, EntriesCarryTheRecordNumber) {
    test::TestDeclaration customers(test::customerFields, 354, test::customerKeys);
    const SbyTableDef cus = customers.table();
    Bytes image(354, ' ');
    test::putText(image, 0, 10, "c1");
    test::putText(image, 50, 40, "Smith");

    const auto unique = buildEntry(cus, cus.keys[0], image, toId(3), toId(258), SbyCharset::Ansi);
    ASSERT_TRUE(unique);
    // Four bytes of id, one of key index, then the 10-byte customer id; the record number is not
    // part of this key.
    EXPECT_EQ(unique->key.size(), 4u + 1 + 10);
    EXPECT_EQ(Bytes(unique->key.begin(), unique->key.begin() + 5), (Bytes{0, 0, 0, 3, 0}));
    // 258 is 1 * 256 + 2, stored high byte first.
    EXPECT_EQ(unique->data, (Bytes{0, 0, 1, 2}));

    // 255 and 256 are chosen for their byte order: stored low byte first, FF 00 would sort after
    // 00 01, so the pair shows that the number must go in high byte first.
    const auto low = buildEntry(cus, cus.keys[1], image, toId(3), toId(255), SbyCharset::Ansi);
    const auto high = buildEntry(cus, cus.keys[1], image, toId(3), toId(256), SbyCharset::Ansi);
    ASSERT_TRUE(low && high);
    EXPECT_TRUE(low->data.empty());
    // The three name and address parts take 140 bytes; the last 4 are the record number.
    EXPECT_EQ(low->key.size(), 4u + 1 + 140 + 4);
    EXPECT_EQ(low->key[4], 1);
    EXPECT_LT(low->key, high->key);
    // The flag says where to look: true reads the record number from the end of the key, false
    // from the data.
    EXPECT_EQ(entryRecord(high->key, high->data, true), toId(256));
    EXPECT_EQ(entryRecord(unique->key, unique->data, false), toId(258));
}

TEST(KeyEncoding, BlankEntriesPerType) {
    struct Case {
        const char* name;
        uint8_t type;
        Bytes bytes;
        bool blank;
    };
    // What counts as blank depends on the type. Type 18 and groups need spaces, and zero bytes do
    // not do. Types 19 and 20 are empty by their first byte, whatever follows it. The numeric
    // cases are blank when all bytes are zero, so minus zero, with its sign bit set, is not.
    const Case cases[] = {
        {"string of blanks", 18, text("", 4), true},
        {"string with text", 18, text("a", 4), false},
        {"string of zeros", 18, Bytes(4, 0), false},
        {"group of blanks", 22, text("", 4), true},
        {"group of zeros", 22, Bytes(4, 0), false},
        {"NUL-terminated empty", 19, Bytes{0, 'x', 'y', 'z'}, true},
        {"NUL-terminated text", 19, Bytes{'a', 0, 0, 0}, false},
        {"length-prefixed empty", 20, Bytes{0, 'x', 'y', 'z'}, true},
        {"length-prefixed text", 20, Bytes{1, 'a', 0, 0}, false},
        {"long zero", 6, bytesOf<int32_t>(0), true},
        {"long one", 6, bytesOf<int32_t>(1), false},
        {"long of blanks", 6, text("", 4), false},
        {"single zero", 8, bytesOf(0.0f), true},
        {"single minus zero", 8, bytesOf(-0.0f), false},
        {"packed zero", 10, Bytes(4, 0), true},
        {"unsigned one", 7, bytesOf<uint32_t>(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneField table(c.type, 4, false, sbykey::OmitBlank);
        EXPECT_EQ(isBlankEntry(table.def, table.def.keys[0], c.bytes), c.blank);
        const auto entry =
            buildEntry(table.def, table.def.keys[0], c.bytes, toId(1), toId(2), SbyCharset::Ansi);
        EXPECT_EQ(entry.has_value(), !c.blank);

        // Without OmitBlank the same value gets an entry, blank or not.
        OneField keeping(c.type, 4, false, 0);
        EXPECT_TRUE(buildEntry(keeping.def, keeping.def.keys[0], c.bytes, toId(1), toId(2),
                               SbyCharset::Ansi));
    }
}

TEST(KeyEncoding, AnEntryIsBlankOnlyWhenEveryComponentIs) {
    test::TestDeclaration workOrders(test::workOrderFields, 117, test::workOrderKeys);
    const SbyTableDef wrk = workOrders.table();
    const SbyKey& schedTech = wrk.keys[3];
    // Zero bytes make the date and time blank, but the technician is a string and needs spaces,
    // which putText supplies for an empty text.
    Bytes image(117, 0);
    test::putText(image, 36, 20, "");
    EXPECT_TRUE(isBlankEntry(wrk, schedTech, image));
    test::putValue<int32_t>(image, 24, 1);
    EXPECT_FALSE(isBlankEntry(wrk, schedTech, image));
    // Back to zero first, so that the technician is the one part that is not blank.
    test::putValue<int32_t>(image, 24, 0);
    test::putText(image, 36, 20, "Jones");
    EXPECT_FALSE(isBlankEntry(wrk, schedTech, image));
}

// Random values keep their numeric order through the encoding, in both directions.
TEST(KeyEncoding, RandomNumbersKeepTheirOrder) {
    // The fixed seed makes a failing pair come up again on the next run.
    std::mt19937_64 random(20240611);
    // Random bits, unlike a random range, reach tiny and huge exponents alike; NaN and infinities
    // are drawn again. About one value in four is rounded, which brings in whole numbers and
    // zeros.
    auto finite = [&]<typename F, typename Bits>() {
        for (;;) {
            const F value = std::bit_cast<F>(static_cast<Bits>(random()));
            if (std::isfinite(value)) return random() % 4 ? value : std::round(value);
        }
    };
    for (const bool descending : {false, true}) {
        // Checks a pair; the two zeros of floating point are distinct keys of equal value.
        auto check = [&](const OneField& table, auto a, auto b) {
            // 0.0 and -0.0 compare equal but differ in their bytes, so the numeric comparison
            // cannot predict the encoded one.
            if (a == 0 && b == 0) return;
            const Bytes ea = table.encode(bytesOf(a)), eb = table.encode(bytesOf(b));
            // For 5 and 1 this is 1 when ascending; descending turns it to -1, so the larger value
            // must encode lower.
            const int expected = (a < b ? -1 : a > b ? 1 : 0) * (descending ? -1 : 1);
            ASSERT_EQ(ea < eb ? -1 : ea > eb ? 1 : 0, expected) << a << " " << b;
        };
        const OneField longs(6, 4, descending, 0), ulongs(7, 4, descending, 0),
            shorts(2, 2, descending, 0), doubles(9, 8, descending, 0), singles(8, 4, descending, 0);
        for (int i = 0; i < 20000; ++i) {
            // Every eighth pair has equal or opposite values.
            const bool near = random() % 8 == 0;
            const auto a = static_cast<int32_t>(random());
            check(longs, a, near ? a : static_cast<int32_t>(random()));
            const auto ua = static_cast<uint32_t>(random());
            check(ulongs, ua, near ? ua : static_cast<uint32_t>(random()));
            const auto sa = static_cast<int16_t>(random());
            check(shorts, sa, near ? sa : static_cast<int16_t>(random()));
            const double da = finite.operator()<double, uint64_t>();
            // The opposite value has the same magnitude bits, so the sign alone decides the order.
            check(doubles, da, near ? -da : finite.operator()<double, uint64_t>());
            const float fa = finite.operator()<float, uint32_t>();
            check(singles, fa, near ? -fa : finite.operator()<float, uint32_t>());
            // ASSERT_EQ inside the lambda leaves just the lambda, so the loop has to be stopped
            // here.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(KeyEncoding, CollationWeightsArePermutationsWithZeroFirst) {
    for (const SbyCharset charset : {SbyCharset::Ansi, SbyCharset::Oem}) {
        // Marking 256 slots from 256 bytes and finding all of them set proves that no two bytes
        // share a weight; otherwise different strings could get equal keys even where case counts.
        std::vector<bool> seen(256, false);
        for (int b = 0; b < 256; ++b)
            seen[collationWeight(charset, static_cast<uint8_t>(b))] = true;
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
        EXPECT_EQ(collationWeight(charset, 0), 0);
        // A low weight for the blank is what puts the padded "ab" before "abc".
        EXPECT_LT(collationWeight(charset, ' '), collationWeight(charset, '!'));
        EXPECT_LT(collationWeight(charset, '9'), collationWeight(charset, 'A'));
        for (int b = 0; b < 256; ++b) {
            // Upper-casing a result again must change nothing, or a letter and its capital would
            // not meet at one value.
            const uint8_t u = upperCase(charset, static_cast<uint8_t>(b));
            EXPECT_EQ(upperCase(charset, u), u) << b;
        }
        EXPECT_EQ(upperCase(charset, 'q'), 'Q');
        EXPECT_EQ(upperCase(charset, '1'), '1');
    }
    EXPECT_EQ(upperCase(SbyCharset::Ansi, 0xE9), 0xC9); // e acute
    EXPECT_EQ(upperCase(SbyCharset::Oem, 0x82), 0x90);  // e acute in the OEM set
    EXPECT_EQ(upperCase(SbyCharset::Ansi, 0xDF), 0xDF); // sharp s has no capital
}

// A string weighs byte by byte however long the run of padding (or of any byte) that ends it.
TEST(KeyEncoding, StringsWeighByteByByteWhateverTheirPadding) {
    const std::string cases[] = {"",
                                 " ",
                                 "Smith" + std::string(35, ' '),
                                 "Smith",
                                 std::string(40, ' '),
                                 "a" + std::string(7, ' '),
                                 "a" + std::string(8, ' '),
                                 "a" + std::string(9, ' '),
                                 "ab" + std::string(16, 'b'),
                                 std::string(15, ' ') + "x",
                                 "1234 Maple Street" + std::string(43, ' '),
                                 std::string(9, ' ') + "q" + std::string(17, ' ')};
    for (const SbyCharset charset : {SbyCharset::Ansi, SbyCharset::Oem}) {
        for (const bool caseInsensitive : {false, true}) {
            for (const std::string& text : cases) {
                Bytes bytes(text.begin(), text.end());
                Bytes expected = bytes;
                if (charset == SbyCharset::Oem) ansiToOem(expected.data(), expected.size());
                for (uint8_t& b : expected)
                    b = collationWeight(charset, caseInsensitive ? upperCase(charset, b) : b);
                collateString(bytes, caseInsensitive, charset);
                EXPECT_EQ(bytes, expected) << '"' << text << '"';
            }
        }
    }
}

// An OEM file stores its strings converted; a value must encode alike before and after.
TEST(KeyEncoding, OemEncodingSurvivesTheStoredConversion) {
    // Some ANSI characters have no OEM counterpart, so the round trip can bring back another byte;
    // both must then collate alike.
    for (const bool caseInsensitive : {false, true}) {
        for (int b = 0; b < 256; ++b) {
            uint8_t original = static_cast<uint8_t>(b), stored = original;
            ansiToOem(&stored, 1);
            oemToAnsi(&stored, 1);
            // Overwrites the byte in place, so the comparison below sees collated values and the
            // message has to print b.
            collateString({&original, 1}, caseInsensitive, SbyCharset::Oem);
            collateString({&stored, 1}, caseInsensitive, SbyCharset::Oem);
            EXPECT_EQ(original, stored) << b;
        }
    }
}

} // namespace
} // namespace qz::sby
