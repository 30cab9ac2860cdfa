#include <gtest/gtest.h>

#include "vorbel/conversion_options.h"

namespace vorbel {
namespace {

TEST(ReadNumber, ReadsLeniently) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"x", 0},
      {"3abc", 3},
      {"1 2", 12},
      {"1-3", 1},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"0.4", 0},
      {" 4 ", 4},
      {"4x", 4},
      {"\t\n7", 7},
      {"+8", 8},
      {"- 3", -3},
      {"2.51", 3},
      {"2.50001", 3},
      {".5", 0},
      {"5.", 5},
      {"1e3", 1},
      {"0x10", 0},
      {"7 . 6", 8},
      {"2 147 483 647", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
}

TEST(ReadNumber, TellsOverflow) {
  EXPECT_FALSE(ReadNumberExact("2147483648"));
  EXPECT_EQ(ReadNumberExact("-2147483648"), std::numeric_limits<std::int32_t>::min());
  EXPECT_FALSE(ReadNumberExact("99999999999999999999999"));
  EXPECT_EQ(ReadNumber("99999999999999999999999"), std::numeric_limits<std::int32_t>::max());
  EXPECT_FALSE(ReadSmallNumberExact("32768"));
  EXPECT_EQ(ReadSmallNumberExact("32767.4"), 32767);
}

}  // namespace
}  // namespace vorbel
