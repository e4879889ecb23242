/*
 * Checks GUIDs as text and as values: parsing and formatting the braced registry form, turning
 * down near misses, comparing, ordering and hashing, and generating new ones. One constant built
 * by MakeGuid during compilation is the reference for the parsing and comparison tests.
 */
#include "kt/com/guid.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "kt/com/registry.h"

namespace {

constexpr GUID kSample = kt::com::MakeGuid("{8DBC6302-80FC-4377-B09B-51827B7C88A2}");

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
  EXPECT_EQ(kSample.data1, 0x8DBC6302u);
  EXPECT_EQ(kSample.data2, 0x80FCu);
  EXPECT_EQ(kSample.data3, 0x4377u);
  EXPECT_EQ(kSample.data4[0], 0xB0);
  EXPECT_EQ(kSample.data4[7], 0xA2);
  EXPECT_EQ(kt::com::FormatGuid(kSample), "{8DBC6302-80FC-4377-B09B-51827B7C88A2}");
  auto lower = kt::com::ParseGuid("{8dbc6302-80fc-4377-b09b-51827b7c88a2}");
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, kSample);
  auto bare = kt::com::ParseGuid("8DBC6302-80FC-4377-B09B-51827B7C88A2");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, kSample);
}

TEST(Guid, RejectsMalformedText) {
  // Braces must come as a pair: the text with neither brace parses in the test above, but the
  // entry with just the opening one has to fail.
  for (const char* text :
       {"", "{}", "{8DBC6302-80FC-4377-B09B-51827B7C88A}", "{8DBC6302-80FC-4377-B09B-51827B7C88A2",
        "{8DBC6302_80FC-4377-B09B-51827B7C88A2}", "{8DBC630G-80FC-4377-B09B-51827B7C88A2}",
        "{8DBC6302-80FC-4377-B09B-51827B7C88A2}x"}) {
    EXPECT_FALSE(kt::com::ParseGuid(text)) << text;
  }
}

TEST(Guid, ComparesHashesAndOrders) {
  const GUID other = kt::com::MakeGuid("{8DBC6302-80FC-4377-B09B-51827B7C88A3}");
  EXPECT_NE(kSample, other);
  // The two ids differ in the last byte alone, A2 against A3, so the ordering has to reach the end
  // of data4.
  EXPECT_TRUE(kSample < other);
  EXPECT_FALSE(other < kSample);
  std::unordered_set<GUID> set{kSample, other, kSample};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(GUID_NULL, GUID{});
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  // The top four bits of data3 hold the version, and the top two bits of data4[0] hold the
  // variant, binary 10.
  EXPECT_EQ(a.data3 >> 12, 4);
  EXPECT_EQ(a.data4[0] & 0xC0, 0x80);
  EXPECT_EQ(*kt::com::ParseGuid(StringFromGUID(a)), a);
}

}  // namespace
