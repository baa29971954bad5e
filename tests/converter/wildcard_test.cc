// Tests of wildcard matching: the names a station's folder holds beside its
// raw files, against the patterns users type.
#include "converter/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WildcardCase {
  const wchar_t* pattern;
  const wchar_t* name;
  bool matches;
};

const WildcardCase CASES[] = {
    {L"*.RAW", L"DL-1.RAW", true},
    // What an 8.3 short name would make match: the long name decides.
    {L"*.RAW", L"DL-1.RAW~", false},
    {L"*.RAW", L"LONG NAME HERE.RAWX", false},
    {L"*.RAW", L"DATA.RAW1", false},
    {L"*.RAW", L"X.RAWOLD", false},
    {L"*.RAW", L".RAW", true},
    {L"*.RAW", L"A.RAW.RAW", true},
    {L"DATA*", L"DATA", true},
    {L"DATA*", L"DATA.RAW.", true},
    {L"DATA*", L"XDATA", false},
    {L"?.RAW", L"A.RAW", true},
    {L"?.RAW", L"AB.RAW", false},
    {L"?.RAW", L".RAW", false},
    {L"IN*.RAW", L"IN.RAW", true},
    {L"IN*.RAW", L"IN1.RAW", true},
    {L"*1*2", L"A1B1C2", true},
    {L"*1*2", L"A1B2C", false},
    {L"**", L"", true},
    {L"*", L"ANYTHING", true},
    {L"A*B*C", L"AXBXBXC", true},
    {L"A*B*C", L"AXBXBXD", false},
    // Brackets are no wildcard here, and a dot is a dot.
    {L"[C].RAW", L"[C].RAW", true},
    {L"[C].RAW", L"C.RAW", false},
    {L"A.RAW", L"A.RAW", true},
    {L"A.RAW", L"AXRAW", false},
    // One ? for one character, however many code units it takes.
    {L"?.RAW", L"\xD83D\xDE00.RAW", true},
    {L"??.RAW", L"\xD83D\xDE00.RAW", false},
};

TEST(Wildcard, MatchesTheWholeLongName) {
  for (const WildcardCase& c : CASES) {
    EXPECT_EQ(matches_wildcard(c.name, c.pattern), c.matches)
        << "pattern " << testing::PrintToString(std::wstring(c.pattern))
        << ", name " << testing::PrintToString(std::wstring(c.name));
  }
}

}  // namespace
