// Random UUIDs: 16 bytes, fresh each time, version 4 in the standard byte order.

#include "CFUUID.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

TEST(CFUUIDTest, EachUUIDIsFreshAndRandomVersionFour)
{
    std::set<std::array<std::uint8_t, 16>> seen;
    for (int i = 0; i < 1000; ++i) {
        CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
        ASSERT_TRUE(uuid);
        CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
        // Standard order puts the version in the high nibble of byte 6 and the variant in byte 8.
        EXPECT_EQ(bytes[6] >> 4, 4);
        EXPECT_EQ(bytes[8] & 0xC0, 0x80);
        seen.insert(bytes.bytes);
        CFRelease(uuid);
        EXPECT_FALSE(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(CFUUIDTest, StringShowsTheBytesInOrder)
{
    CFUUIDRef uuid = CFUUIDCreate();
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    std::string text = CFUUIDCreateString(kCFAllocatorDefault, uuid);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    char first[3];
    std::snprintf(first, sizeof first, "%02X", bytes[0]);
    EXPECT_EQ(text.substr(0, 2), first);
    for (char c : text) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)));
}

TEST(CFUUIDTest, NullReferenceGivesZeroBytes)
{
    EXPECT_EQ(CFUUIDGetUUIDBytes(nullptr), CFUUIDBytes{});
}
