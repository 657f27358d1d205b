/*
 * Checks the decoder that turns a record's type descriptor, a run of bytes, into a flat list of
 * FieldInfo. Descriptors are put together with the Bytes builder and go through decode, which
 * passes their exact length. The first tests check offsets, sizes, nesting and overlays on valid
 * input; the later ones check that broken, cut or unsupported input is refused with the right
 * error and that reading stops where it should. The last test passes a decoded list on to
 * checkFieldTypes.
 */
#include "drivers/frame/TypeDescriptor.h"
#include "platform/core/Operations.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qz::frame {
namespace {

// Builds descriptor bytes: numbers are bytes, texts are written with their NUL, and w(n)
// writes a 16-bit little-endian word.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& b(std::initializer_list<int> bytes) {
        for (int x : bytes) v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    // Low byte first: 150 becomes 0x96, 0x00.
    Bytes& w(int word) { return b({word & 0xFF, word >> 8}); }
    Bytes& t(const std::string& text) {
        v.insert(v.end(), text.begin(), text.end());
        v.push_back(0);
        return *this;
    }
    // Writes only the start of a field; the caller has to add its type next.
    Bytes& entry(int offset, const std::string& name) { return b({TD_ENTRY}).w(offset).t(name); }
    // The length is a word and the picture follows it. An empty picture still writes its NUL,
    // which the decoder expects.
    Bytes& string(int type, int length, const std::string& picture) {
        return b({type}).w(length).t(picture);
    }
};

// The PRO layout: strings, arrays of longs and reals, a real.
Bytes procedureDescriptor() {
    // Each offset is the end of the field before: 20 + 50 = 70, 70 + 20 = 90, then 5 * 4 bytes
    // lead to 110 and 5 * 8 bytes to 150. Tests that cut or extend a valid descriptor start from
    // this one.
    Bytes d;
    d.b({TD_GROUP});
    d.entry(0, "PRO:PROC").string(18, 20, "");
    d.entry(20, "PRO:DESCRIPTION").string(18, 50, "");
    d.entry(70, "PRO:TYPE").string(18, 20, "");
    d.entry(90, "PRO:COMMISSION").b({TD_DIMENSION}).w(5).b({6});
    d.entry(110, "PRO:BONUS").b({TD_DIMENSION}).w(5).b({9});
    d.entry(150, "PRO:AMOUNT").b({9});
    d.b({0});
    return d;
}

int decode(const Bytes& d, std::vector<FieldInfo>& out) {
    return decodeTypeDescriptor(d.v.data(), d.v.size(), out);
}

TEST(TypeDescriptor, DecodesFieldsArraysAndPictures) {
    std::vector<FieldInfo> f;
    Bytes d;
    d.b({TD_GROUP});
    d.entry(0, "CUS:CUSTOMER_ID").string(18, 10, "");
    d.entry(10, "CUS:HOME_PHONE").string(18, 14, "p(###) ###-####p");
    d.entry(24, "CUS:REFERRAL").b({1});
    d.entry(25, "CUS:WHEN").b({6});
    // Type 10 is followed by two more bytes, kept in extra. The first, 5, is also the field's
    // size, so the next field starts at 34.
    d.entry(29, "CUS:PACKED").b({10, 5, 2});
    d.entry(34, "CUS:NOTE").string(19, 30, "s30");
    d.entry(64, "CUS:COUNTED").string(20, 11, "");
    // Dimensions written one after another multiply: 2 * 3 = 6 elements of 2 bytes, 12 in all.
    d.entry(75, "CUS:GRID").b({TD_DIMENSION}).w(2).b({TD_DIMENSION}).w(3).b({2});
    d.b({0});
    ASSERT_EQ(decode(d, f), 0);
    ASSERT_EQ(f.size(), 8u);

    EXPECT_EQ(f[0].name, "CUS:CUSTOMER_ID");
    EXPECT_EQ(f[0].type, 18);
    EXPECT_EQ(f[0].declaredLength, 10);
    EXPECT_EQ(f[0].elementSize, 10u);
    EXPECT_EQ(f[0].picture, "");
    EXPECT_EQ(f[1].offset, 10u);
    EXPECT_EQ(f[1].picture, "p(###) ###-####p");
    EXPECT_EQ(f[2].elementSize, 1u);
    EXPECT_EQ(f[3].elementSize, 4u);
    EXPECT_EQ(f[4].elementSize, 5u);
    EXPECT_EQ(f[4].extra[0], 5);
    EXPECT_EQ(f[4].extra[1], 2);
    EXPECT_EQ(f[5].type, 19);
    EXPECT_EQ(f[5].picture, "s30");
    EXPECT_EQ(f[6].elementSize, 11u);
    EXPECT_EQ(f[7].elements, 6u);
    EXPECT_EQ(f[7].dimensions, 2);
    EXPECT_EQ(f[7].totalSize(), 12u);
    // The outer group is the record itself and gets no entry in the list, so its fields have no
    // parent and depth 0.
    for (const FieldInfo& field : f) {
        EXPECT_FALSE(field.overlay) << field.name;
        EXPECT_EQ(field.parent, -1);
        EXPECT_EQ(field.depth, 0u);
    }
}

TEST(TypeDescriptor, ArraysOfTheProcedureLayout) {
    std::vector<FieldInfo> f;
    ASSERT_EQ(decode(procedureDescriptor(), f), 0);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[3].name, "PRO:COMMISSION");
    EXPECT_EQ(f[3].offset, 90u);
    EXPECT_EQ(f[3].elements, 5u);
    EXPECT_EQ(f[3].totalSize(), 20u);
    EXPECT_EQ(f[4].type, 9);
    EXPECT_EQ(f[4].totalSize(), 40u);
    EXPECT_EQ(f[5].offset, 150u);
}

// Offsets are written relative to the enclosing group and come out relative to the record. ADDR is
// at 4, so ADDR:PHONE is at 4 + 20 = 24 and ADDR:PHONE:NUMBER at 24 + 3 = 27.
TEST(TypeDescriptor, NestedGroupsAddTheirOffsets) {
    Bytes d;
    d.b({TD_GROUP});
    d.entry(0, "ID").b({6});
    d.entry(4, "ADDR").b({TD_GROUP});
    d.entry(0, "ADDR:STREET").string(18, 20, "");
    d.entry(20, "ADDR:PHONE").b({TD_GROUP});
    d.entry(0, "ADDR:PHONE:AREA").string(18, 3, "");
    d.entry(3, "ADDR:PHONE:NUMBER").string(18, 7, "");
    // Closes ADDR:PHONE only, so ADDR:ZIP counts from ADDR again: 4 + 30 = 34.
    d.b({0});
    d.entry(30, "ADDR:ZIP").string(18, 5, "");
    d.b({0});
    d.entry(39, "AMOUNT").b({9});
    d.b({0});
    std::vector<FieldInfo> f;
    ASSERT_EQ(decode(d, f), 0);
    struct Expect {
        const char* name;
        uint32_t offset;
        int32_t parent;
        uint32_t depth;
    };
    // A parent is an index into this same list, and a group stands before its members: 3 is
    // ADDR:PHONE.
    const Expect expected[] = {
        {"ID", 0, -1, 0},
        {"ADDR", 4, -1, 0},
        {"ADDR:STREET", 4, 1, 1},
        {"ADDR:PHONE", 24, 1, 1},
        {"ADDR:PHONE:AREA", 24, 3, 2},
        {"ADDR:PHONE:NUMBER", 27, 3, 2},
        {"ADDR:ZIP", 34, 1, 1},
        {"AMOUNT", 39, -1, 0},
    };
    ASSERT_EQ(f.size(), std::size(expected));
    for (size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f[i].name, expected[i].name);
        EXPECT_EQ(f[i].offset, expected[i].offset);
        EXPECT_EQ(f[i].parent, expected[i].parent);
        EXPECT_EQ(f[i].depth, expected[i].depth);
        EXPECT_FALSE(f[i].overlay);
    }
    EXPECT_TRUE(f[1].isGroup());
    // A group has no size of its own; its extent comes only from its members.
    EXPECT_EQ(f[1].elementSize, 0u);
}

TEST(TypeDescriptor, FieldsLyingOverEarlierOnesAreOverlays) {
    Bytes d;
    d.b({TD_GROUP});
    d.entry(0, "DATE").b({6});
    d.entry(4, "TIME").b({6});
    d.entry(0, "DATEBYTES").b({1});    // over DATE
    d.entry(0, "PARTS").b({TD_GROUP}); // a group over DATE and TIME
    d.entry(6, "PARTS:LATE").b({2});   // past TIME, but inside an overlay group
    d.b({0});
    d.entry(8, "AFTER").b({9});
    d.b({0});
    std::vector<FieldInfo> f;
    ASSERT_EQ(decode(d, f), 0);
    // DATE fills bytes 0 to 3 and TIME 4 to 7, so whatever starts at 0 again is an overlay, and so
    // is the member of an overlay group. AFTER starts at 8, right where TIME ends, and touching is
    // not overlapping.
    const bool overlay[] = {false, false, true, true, true, false};
    ASSERT_EQ(f.size(), std::size(overlay));
    for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f[i].overlay, overlay[i]) << f[i].name;
}

TEST(TypeDescriptor, MalformedInputIsInvalid) {
    const Bytes valid = procedureDescriptor();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case breaks one thing: a wrong byte where a group or entry code is due, or an end in
    // the middle of an offset, name, type, dimension, length, picture or group.
    std::vector<Case> cases;
    cases.push_back({"empty", Bytes{}});
    cases.push_back({"no group code", Bytes().b({TD_ENTRY}).w(0).t("A").b({1, 0})});
    // After the complete field A only another entry or the closing 0 may follow, and 25 is
    // neither.
    cases.push_back({"bad entry byte", Bytes().b({TD_GROUP}).entry(0, "A").b({1}).b({25, 0})});
    cases.push_back({"offset cut", Bytes().b({TD_GROUP, TD_ENTRY, 0})});
    cases.push_back({"name without end", Bytes().b({TD_GROUP}).b({TD_ENTRY}).w(0).b({'A', 'B'})});
    cases.push_back({"no type", Bytes().b({TD_GROUP}).entry(0, "A")});
    cases.push_back({"dimension cut", Bytes().b({TD_GROUP}).entry(0, "A").b({TD_DIMENSION, 5})});
    cases.push_back({"length cut", Bytes().b({TD_GROUP}).entry(0, "A").b({18, 10})});
    cases.push_back(
        {"picture without end", Bytes().b({TD_GROUP}).entry(0, "A").b({18}).w(4).b({'s'})});
    cases.push_back({"packed bytes cut", Bytes().b({TD_GROUP}).entry(0, "A").b({10, 4})});
    cases.push_back({"record group not closed", Bytes().b({TD_GROUP}).entry(0, "A").b({1})});
    // The single 0 closes G, which leaves the record group open.
    cases.push_back({"inner group not closed",
                     Bytes().b({TD_GROUP}).entry(0, "G").b({TD_GROUP}).entry(0, "G:A").b({1, 0})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with one element, so the check for empty shows that a failed decode also
        // clears old contents.
        std::vector<FieldInfo> f{FieldInfo{}};
        EXPECT_EQ(decode(c.bytes, f), err::BadTypeDescriptor);
        EXPECT_TRUE(f.empty());
    }
    std::vector<FieldInfo> f;
    // A null pointer is refused whatever length comes with it.
    EXPECT_EQ(decodeTypeDescriptor(nullptr, 100, f), err::BadTypeDescriptor);
}

TEST(TypeDescriptor, EveryTruncationIsInvalidAndNothingPastTheLengthIsRead) {
    const Bytes valid = procedureDescriptor();
    // Runs from no bytes up to all but the last, where only the closing 0 is missing. The full
    // length is left out because it is valid.
    for (size_t length = 0; length < valid.v.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly that many bytes: a read past them is caught by the sanitizers.
        const std::vector<uint8_t> cut(valid.v.begin(), valid.v.begin() + length);
        std::vector<FieldInfo> f;
        EXPECT_EQ(decodeTypeDescriptor(cut.data(), cut.size(), f), err::BadTypeDescriptor);
    }
}

TEST(TypeDescriptor, WalkEndsAtTheClosingByte) {
    Bytes d = procedureDescriptor();
    const size_t length = d.v.size();
    // If the walk went on past the closing 0 it would meet these bytes, and used would no longer
    // equal length.
    d.b({0xFF, 0xFF, 0xFF});
    std::vector<FieldInfo> f;
    size_t used = 0;
    ASSERT_EQ(decodeTypeDescriptor(d.v.data(), d.v.size(), f, &used), 0);
    EXPECT_EQ(used, length);
    // With kUnboundedDescriptor in place of the length, the walk has to stop at the same closing
    // byte.
    ASSERT_EQ(decodeTypeDescriptor(d.v.data(), kUnboundedDescriptor, f, &used), 0);
    EXPECT_EQ(used, length);
    EXPECT_EQ(f.size(), 6u);
}

TEST(TypeDescriptor, TypeCodesWithoutALayoutAreUnsupported) {
    // The descriptors are well formed apart from the type, so the error differs from that for
    // broken input. The 0 stands where a type is due and therefore counts as a type code, not as
    // the end of the group.
    for (int type : {0, 12, 15, 16, 17, 21, 24, 25, 200, 255}) {
        SCOPED_TRACE(type);
        Bytes d;
        d.b({TD_GROUP}).entry(0, "A").b({type}).b({0});
        std::vector<FieldInfo> f;
        EXPECT_EQ(decode(d, f), err::UnsupportedType);
    }
}

TEST(TypeDescriptor, MoreThanFourDimensionsAreStillDecoded) {
    Bytes d;
    d.b({TD_GROUP}).entry(0, "A");
    // Five dimensions of 2 multiply to 32 elements, and all five are counted.
    for (int i = 0; i < 5; ++i) d.b({TD_DIMENSION}).w(2);
    d.b({1, 0});
    std::vector<FieldInfo> f;
    ASSERT_EQ(decode(d, f), 0);
    EXPECT_EQ(f[0].dimensions, 5);
    EXPECT_EQ(f[0].elements, 32u);
}

TEST(TypeDescriptor, FieldTypesAreCheckedAgainstTheListForTheirKind) {
    Bytes d;
    d.b({TD_GROUP});
    d.entry(0, "A").b({6});
    // Starts at 0 like A, which makes it an overlay. The colon in its name does not make it a
    // member of A; only group codes nest fields.
    d.entry(0, "A:BYTES").b({4});
    d.b({0});
    std::vector<FieldInfo> f;
    ASSERT_EQ(decode(d, f), 0);
    const uint8_t stored[] = {6, 22};
    const uint8_t overlays[] = {4, 6, 22};
    // Ordinary fields are checked against the first list and overlays against the second. A has
    // type 6 and A:BYTES type 4, so each is found in its own list.
    EXPECT_EQ(checkFieldTypes(f, stored, overlays), 0);
    // Type 4 is missing from the list now used for overlays, so A:BYTES fails.
    EXPECT_EQ(checkFieldTypes(f, stored, stored), err::UnsupportedType);
    const uint8_t noLongs[] = {4, 22};
    // A fails although 6 is in the overlay list, because that list does not count for ordinary
    // fields.
    EXPECT_EQ(checkFieldTypes(f, noLongs, overlays), err::UnsupportedType);
}

} // namespace
} // namespace qz::frame
