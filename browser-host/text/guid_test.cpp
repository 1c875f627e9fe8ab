#include "text/guid.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

constexpr const char* kCanonical = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(GuidTest, AcceptedForms) {
  const char* accepted[] = {
      "0f8fad5b-d9cb-469f-a165-70867728950e",
      "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "0f8fad5bd9cb469fa16570867728950e",
      "0F8FAD5BD9CB469FA16570867728950E",
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "{0F8FAD5B-D9CB-469F-A165-70867728950E}",
      "(0f8fad5b-d9cb-469f-a165-70867728950e)",
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",
      "{0X0F8FAD5B,0XD9CB,0X469F,{0XA1,0X65,0X70,0X86,0X77,0X28,0X95,0X0E}}",
      "{0xf8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0xe}}",  // short numbers
      "  0f8fad5b-d9cb-469f-a165-70867728950e\t\r\n",
      "\xC2\xA0{0f8fad5b-d9cb-469f-a165-70867728950e}\xE2\x80\x83",  // NBSP, em space
  };
  for (const char* text : accepted) EXPECT_EQ(ParseGuid(text), kCanonical) << text;
  EXPECT_EQ(ParseGuid("00000000000000000000000000000000"), "00000000-0000-0000-0000-000000000000");
}

TEST(GuidTest, RefusedForms) {
  const char* refused[] = {
      "",
      "   ",
      "0f8fad5b-d9cb-469f-a165-70867728950",    // a digit short
      "0f8fad5b-d9cb-469f-a165-70867728950e0",  // a digit long
      "0f8fad5bd9cb469fa16570867728950",
      "0f8fad5b-d9cb-469f-a165-70867728950g",  // not hex
      "0f8fad5b_d9cb_469f_a165_70867728950e",
      "0f8fad5bd-9cb-469f-a165-70867728950e",    // hyphen misplaced
      "{0f8fad5b-d9cb-469f-a165-70867728950e)",  // mismatched brackets
      "[0f8fad5b-d9cb-469f-a165-70867728950e]",
      "{0f8fad5bd9cb469fa16570867728950e}",  // braces need hyphens
      "0f8fad5b-d9cb-469f-a165-70867728950e}",
      "0f8fad5b -d9cb-469f-a165-70867728950e",  // white space inside
      "+f8fad5b-d9cb-469f-a165-70867728950e",
      "0xf8fad5-d9cb-469f-a165-70867728950e",
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95}}",  // 7 bytes
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e,0x1}}",
      "{0x0f8fad5b0,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",  // 9 digits
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x100}}",  // 3 digits
      "{0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",     // no 0x
      "{0x,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",
      "{0x0f8fad5b,0xd9cb,0x469f,0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}",  // no inner braces
      "{0x0f8fad5b, 0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}x",
  };
  for (const char* text : refused) EXPECT_EQ(ParseGuid(text), std::nullopt) << text;
}

}  // namespace
}  // namespace velmora::host
