// The one text form of every record: named fields in layout order, reserved ones only in
// full listings, texts quoted and converted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexo_host/record_text.hpp"

namespace {

using namespace vexo;
using host::DescribeRecord;
using host::kFullRecord;

TEST(RecordText, NamedFieldsInLayoutOrderReservedOnlyInFull) {
    const PointRecord p{0.5f, -2.0f, 1e-7f, 3, 9, 1};
    // Floats print with up to nine significant digits, enough to tell two different floats apart:
    // 1e-7f becomes 1.00000001e-07, while 0.5 stays short.
    EXPECT_EQ(DescribeRecord(p), "0.5 -2 1.00000001e-07 object 3 selected 1");
    EXPECT_EQ(DescribeRecord(p, kFullRecord), "0.5 -2 1.00000001e-07 object 3 reserved 9 selected 1");

    const FaceRecord f{{0, 1, 2}, 0x30C1, 0x9B9B9B};
    // Flags and colour print in lower-case hexadecimal, so 0x30C1 comes out as 0x30c1.
    EXPECT_EQ(DescribeRecord(f), "0 1 2 flags 0x30c1 colour 0x9b9b9b");

    const NormalRecord n{0, 1, 0, 7, 8, 4};
    EXPECT_EQ(DescribeRecord(n), "0 1 0 point 4");
    EXPECT_EQ(DescribeRecord(n, kFullRecord), "0 1 0 reserved 7 reserved 8 point 4");

    const BindingRecord b{5, 2, 3};
    EXPECT_EQ(DescribeRecord(b), "connection 2 point 3");
    EXPECT_EQ(DescribeRecord(b, kFullRecord), "reserved 5 connection 2 point 3");

    const TextureFaceRecord t{0, 1, 2, {{0, 255}, {255, 255}, {255, 0}}};
    EXPECT_EQ(DescribeRecord(t), "texture 1 face 2 (0,255) (255,255) (255,0)");

    ConnectionRecord c{};
    c.x = 1;
    c.parent = 65535;
    // The short form leaves out reserved fields, not zeros: y and z are still listed.
    EXPECT_EQ(DescribeRecord(c), "1 0 0 parent 65535");
}

TEST(RecordText, TextsAreQuotedUtf8AndFullListingsShowBytesBehindTheNul) {
    TextureNameRecord t{};
    t.reserved[0] = 4;
    std::strcpy(t.name, "crate.bmp");
    EXPECT_EQ(DescribeRecord(t), "\"crate.bmp\"");
    EXPECT_EQ(DescribeRecord(t, kFullRecord), "reserved 4 reserved 0 \"crate.bmp\"");
    // The text fills positions 0 to 8 and its terminator position 9, so position 20 lies behind
    // it; the quoted text stays the same and only the note is added.
    t.name[20] = 'x';
    EXPECT_EQ(DescribeRecord(t, kFullRecord), "reserved 4 reserved 0 \"crate.bmp\" (bytes after the text are not 0)");

    ObjectRecord o{};
    std::strcpy(o.name, "\xCA\xF3\xE1");  // "Куб" in Windows-1251
    // Three bytes of Windows-1251 become three Cyrillic letters of two bytes each in UTF-8, so the
    // output is longer than the stored name.
    EXPECT_EQ(DescribeRecord(o), "\"Куб\"");

    AnimationRecord a{};
    std::strcpy(a.name, "idle");
    a.frame_count = 4;
    a.fixed = 100;
    a.vertex_count = 6;
    EXPECT_EQ(DescribeRecord(a), "\"idle\" frames 4 vertices 6");
    // The full form adds the fixed field as well as the reserved one.
    EXPECT_EQ(DescribeRecord(a, kFullRecord), "\"idle\" frames 4 fixed 100 vertices 6 reserved 0");
}

// A failed lookup has its own answer: null for a table name, 0 for a request code or a record
// size.
TEST(RecordCatalogue, RequestsAndKindsLeadToTheirRecords) {
    EXPECT_STREQ(TableNameOfCode(HM_GETTEXTUREFACES), "texture faces");
    EXPECT_STREQ(TableNameOfCode(HM_SETANIMATIONS), "animations");
    EXPECT_EQ(TableNameOfCode(HM_COMMAND), nullptr);
    EXPECT_EQ(TableNameOfCode(1234), nullptr) << "connections have no set request";
    EXPECT_TRUE(IsGetRequest(HM_GETCONNECTIONS));
    EXPECT_FALSE(IsGetRequest(1243)) << "texture names have no get request";
    EXPECT_EQ(plugin::SetCodeOfKind(plugin::kKindTextureFaces), HM_SETTEXTUREFACES);
    EXPECT_EQ(plugin::SetCodeOfKind(plugin::kKind64), 0u);
    EXPECT_EQ(plugin::RecordSizeOfKind(plugin::kKindAnimations), sizeof(AnimationRecord));
    // The 128 in the name is not the record size, which is 76 bytes.
    EXPECT_EQ(plugin::RecordSizeOfKind(plugin::kKind128), 76u);
    EXPECT_EQ(plugin::RecordSizeOfKind(3), 0u);
}

}  // namespace
