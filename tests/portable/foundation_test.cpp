// Text parsing, switch matching, the scrambler and the folder guard.
#include <gtest/gtest.h>

#include "app/FolderGuard.h"
#include "app/Switches.h"
#include "common/Text.h"
#include "registry/stResellerRegWriter.h"

using namespace nmb;

// Only an optional sign followed by decimal digits parses, and the value must lie in the 32-bit
// signed range. 2147483647 and -2147483648 pass, one beyond either fails, and blanks, hex and
// exponents are refused.
TEST(ParseInt32, AcceptsOnlySignAndDigitsWithin32Bits) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},           {"7", true, 7},
      {"-3", true, -3},         {"+12", true, 12},
      {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"99999999999999999999", false, 0}, {"", false, 0},
      {"-", false, 0},          {" 12", false, 0},
      {"12 ", false, 0},        {"0x10", false, 0},
      {"1e3", false, 0},        {"abc", false, 0},
  };
  for (const Case& c : cases) {
    // The seed 12345 is checked only on success, so nothing is required of the output after a
    // failure.
    int32_t v = 12345;
    EXPECT_EQ(ParseInt32(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(DecimalText, SignAndNoLeadingZeros) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(-3), "-3");
  // INT32_MIN is the one value whose magnitude does not fit in int32_t, yet it is expected in
  // full.
  EXPECT_EQ(DecimalText(INT32_MIN), "-2147483648");
  EXPECT_EQ(DecimalText(2147483647), "2147483647");
}

TEST(Trim, RemovesEveryCodeUpTo32AtBothEnds) {
  EXPECT_EQ(TrimControlAndBlanks(" \t12\r\n "), "12");
  // Any byte from 1 to 32 is trimmed at either end, while the blank between a and b stays.
  EXPECT_EQ(TrimControlAndBlanks(std::string("\x01 a b\x1f", 6)), "a b");
  EXPECT_EQ(TrimControlAndBlanks("   "), "");
}

TEST(SplitCommandLine, BlanksSeparateQuotesGroupAndAreRemoved) {
  // Runs of blanks and tabs separate parameters. Quotes group and then vanish, so a"b c"d gives
  // "ab cd", and an empty pair of quotes still yields an empty parameter.
  const auto p = SplitCommandLine("\"C:\\Program Files\\NMBEnded.exe\"  /sendmail \t a\"b c\"d \"\" x");
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0], "C:\\Program Files\\NMBEnded.exe");
  EXPECT_EQ(p[1], "/sendmail");
  EXPECT_EQ(p[2], "ab cd");
  EXPECT_EQ(p[3], "");
  EXPECT_EQ(p[4], "x");
  EXPECT_TRUE(SplitCommandLine("   ").empty());
}

TEST(FindSwitch, DashOrSlashAndTheWholeNameIgnoringCase) {
  // A switch needs a leading / or - followed by the whole name, in any case. Extra characters, a
  // colon suffix or a leading backslash do not match.
  EXPECT_TRUE(SwitchMatches("/INSTALL", "install"));
  EXPECT_TRUE(SwitchMatches("-Install", "install"));
  EXPECT_TRUE(SwitchMatches("/install", "install"));
  EXPECT_FALSE(SwitchMatches("install", "install"));
  EXPECT_FALSE(SwitchMatches("/installx", "install"));
  EXPECT_FALSE(SwitchMatches("/install:1", "install"));
  EXPECT_FALSE(SwitchMatches("\\install", "install"));
  EXPECT_FALSE(SwitchMatches("/", "install"));
  // Parameter 0 is the program's path and never counts.
  EXPECT_FALSE(FindSwitch({"/install"}, "install"));
  // The match may sit at any index from 1 on.
  EXPECT_TRUE(FindSwitch({"x.exe", "a", "-delete"}, "delete"));
}

TEST(Scrambler, KnownBytesAndRoundTrip) {
  // Shifts for "Gorblet!" (seed 752) start 59, 94, 69; so "?" "1" "2".
  const std::string s = ScrambleText(ScrambleKey, "12");
  ASSERT_EQ(s.size(), 3u);
  // Each scrambled text is one byte longer than its input: a shifted '?' comes first, then each
  // plain byte shifted in turn.
  EXPECT_EQ(static_cast<unsigned char>(s[0]), static_cast<unsigned char>('?' + 59));
  EXPECT_EQ(static_cast<unsigned char>(s[1]), static_cast<unsigned char>('1' + 94));
  EXPECT_EQ(static_cast<unsigned char>(s[2]), static_cast<unsigned char>('2' + 69));
  // The round trip must hold for empty text and for the bytes 0 and 255.
  for (const std::string& plain : std::vector<std::string>{"", "0", "7", "-3", "2147483647", std::string("\0\xff\x80 z", 5)}) {
    EXPECT_EQ(UnscrambleText(ScrambleKey, ScrambleText(ScrambleKey, plain)), plain);
    EXPECT_EQ(ScrambleText(ScrambleKey, plain).size(), plain.size() + 1);
  }
  EXPECT_EQ(UnscrambleText(ScrambleKey, ""), "");
  // Not made by the scrambler: the first character still goes.
  EXPECT_EQ(UnscrambleText(ScrambleKey, "x").size(), 0u);
}

TEST(Scrambler, DigitTextsNeverHoldNul) {
  for (int32_t code : {0, 7, 12, -3, 2147483647, INT32_MIN, -999999999}) {
    for (unsigned char c : ScrambleText(ScrambleKey, DecimalText(code))) {
      // The lower bound of 45 for every byte of every decimal text is what keeps a NUL out.
      EXPECT_GE(c, 45);
      EXPECT_LE(c, 162);
    }
  }
}

// Guarded folders and every ancestor of one are refused, but folders below them are allowed, as
// "Documents\old" shows. Matching ignores case, accepts forward slashes and stops at a separator,
// so "meat" is not "me".
TEST(FolderGuard, RefusesWhatIsNeverOursToDelete) {
  const std::vector<std::string> guarded = {"C:\\windows", "C:\\windows\\system32", "C:\\Program Files",
                                            "C:\\users\\me"};
  using R = GuardRule;
  struct Case {
    const char* path;
    GuardRule rule;
  } cases[] = {
      {"C:\\Program Files\\Quorbel\\NimBrel", R::Allowed},
      {"c:\\program files\\quorbel\\", R::Allowed},
      {"D:\\old install\\Nim (1) & 100%", R::Allowed},
      {"\\\\server\\share\\apps\\nb", R::Allowed},
      {"\\\\server\\C$\\apps\\nb", R::AdministrativeShare},
      {"\\\\server\\data$\\nb", R::AdministrativeShare},
      {"", R::NotAFullPath},
      {"NimBrel", R::NotAFullPath},
      {"\\NimBrel", R::NotAFullPath},
      {"C:NimBrel", R::NotAFullPath},
      {"C:\\", R::Root},
      {"C:", R::Root},
      {"C:\\\\", R::Root},
      {"\\\\server\\share", R::Root},
      {"\\\\server\\share\\", R::Root},
      {"\\\\server", R::NotAFullPath},
      {"\\\\?\\C:\\x\\y", R::ReservedCharacter},
      {"\\\\.\\C:\\x", R::NotAFullPath},
      {"C:\\x\\*", R::ReservedCharacter},
      {"C:\\x\\a?b", R::ReservedCharacter},
      {"C:\\x\\..\\windows", R::DotOrEmptyPart},
      {"C:\\x\\.\\y", R::DotOrEmptyPart},
      {"C:\\Windows", R::SystemFolder},
      {"C:\\WINDOWS\\System32", R::SystemFolder},
      {"C:\\Program Files", R::SystemFolder},
      {"C:\\program files\\", R::SystemFolder},
      {"C:\\users", R::SystemFolder},
      {"C:\\users\\me", R::SystemFolder},
      {"C:\\users\\me\\Documents\\old", R::Allowed},
      {"C:\\users\\meat", R::Allowed},
      {"C:/windows", R::SystemFolder},
      {"C:\\x\\file.txt:stream", R::DotOrEmptyPart},
  };
  for (const Case& c : cases) {
    // The refusal pointer is optional, and calling with or without it must give the same answer.
    EXPECT_EQ(IsDeletableFolder(c.path, guarded), c.rule == R::Allowed) << c.path;
    GuardRefusal refusal;
    IsDeletableFolder(c.path, guarded, &refusal);
    // Roots of drives and shares, relative and device paths, wildcards, "\\?\" prefixes, "." and
    // ".." parts and a colon stream name each get their own rule. A share name ending in "$"
    // counts as administrative.
    EXPECT_EQ(refusal.rule, c.rule) << c.path << ": " << GuardRuleText(refusal.rule);
  }
}
