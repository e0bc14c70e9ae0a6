// Decoding of language texts and the language font table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "localization/LangText.h"

using namespace nmb;

namespace {
// Passing the bytes with their length lets embedded zeros reach the decoder.
std::u16string Decode(const std::string& bytes) { return DecodeUtf8Prefix(bytes.data(), bytes.size()); }
}  // namespace

// Decoding stops at the first sequence that is not well-formed and keeps what came before. Only
// one- to three-byte forms are accepted, so four-byte forms, overlong forms and encoded surrogates
// all end the text.
TEST(LangDecode, Utf8KeepsWhatPrecedesTheFirstBadSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"ascii", "Yes", u"Yes"},
      {"two bytes", "L\xC3\xA4uft", u"L\u00E4uft"},
      {"three bytes", "\xE3\x81\xAF\xE3\x81\x84", u"\u306F\u3044"},
      {"edges of each length", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", u"\u007F\u0080\u07FF\u0800\uFFFF"},
      {"lone continuation", "ab\x80" "cd", u"ab"},
      {"lead without continuation", "ab\xC3" "cd", u"ab"},
      {"cut two-byte at end", "ab\xC3", u"ab"},
      {"cut three-byte at end", "ab\xE3\x81", u"ab"},
      {"four-byte form", "a\xF0\x9F\x98\x80", u"a"},
      {"overlong two-byte", "a\xC0\xAF", u"a"},
      {"overlong three-byte", "a\xE0\x80\xAF", u"a"},
      {"encoded surrogate", "a\xED\xA0\x80", u"a"},
      {"invalid byte FF", "a\xFF" "b", u"a"},
      {"nothing valid", "\x80", u""},
      {"empty", "", u""},
      {"embedded zero is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
}

// Only the exact three characters "#13" become CR LF: "#130" keeps its 0, "#12" stays, and a lone
// '#' before a mark stays literal. Scanning resumes right after each replacement, so "#13#13"
// gives two line breaks.
TEST(LangDecode, Hash13BecomesCrLfOnlyForThatExactMark) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"one#13two", "one\r\ntwo"},
      {"#130", "\r\n0"},
      {"#12", "#12"},
      {"#1", "#1"},
      {"#", "#"},
      {"##13", "#\r\n"},
      {"#13#13", "\r\n\r\n"},
      {"#1#13", "#1\r\n"},
      {"# 13", "# 13"},
      {"#133", "\r\n3"},
      {"", ""},
      {"#13", "\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceLineBreakMarks(std::string(c.text)), c.expected) << c.text;
    const std::string text(c.text), expected(c.expected);
    // Widening each byte to a char16_t is exact for these ASCII texts, so the UTF-16 form must
    // behave the same as the narrow one.
    EXPECT_EQ(ReplaceLineBreakMarks(std::u16string(text.begin(), text.end())),
              std::u16string(expected.begin(), expected.end()))
        << c.text;
  }
}

TEST(LangDecode, WholeLookupDecodesBeforeReplacingMarks) {
  // A cut after the mark keeps the line break; a cut before it drops all.
  const std::string ok = "\xE3\x81\xAF#13\xE3\x81\x84";
  // Decoding comes first, so "#13" is only ever seen among whole characters.
  EXPECT_EQ(DecodeLanguageTextUtf8(ok.data(), ok.size()), u"\u306F\r\n\u3044");
  const std::string bad = "a#13b\xFF#13c";
  // The bad byte after "b" ends decoding, so the second mark and the "c" never reach the
  // replacement.
  EXPECT_EQ(DecodeLanguageTextUtf8(bad.data(), bad.size()), u"a\r\nb");
  // The reader's 4095-byte cut may split a character: the partial one goes.
  std::string cut(4093, 'x');
  // 4093 bytes of x plus the first two bytes of a three-byte character make 4095 bytes. The
  // partial character is dropped, leaving 4093.
  cut += "\xE3\x81";
  EXPECT_EQ(DecodeLanguageTextUtf8(cut.data(), cut.size()).size(), 4093u);
}

// Language codes match ignoring case but only as a whole, so "zh-CN", " ja" and "jap" fall back.
// The fallback name depends on the second flag, with charset 1.
TEST(LanguageFont, TableByLanguageAndInstalledFonts) {
  struct Case {
    const char* lang;
    bool nt;
    std::set<std::u16string> installed;
    std::u16string name;
    int charset;
  } cases[] = {
      {"", true, {}, u"MS Shell Dlg 2", 1},
      {"", false, {}, u"MS Shell Dlg", 1},
      {"en", true, {u"Tahoma"}, u"MS Shell Dlg 2", 1},
      {"zh", true, {u"Tahoma"}, u"MS Shell Dlg 2", 134},
      {"ZH", false, {}, u"MS Shell Dlg", 134},
      {"zh-CN", true, {}, u"MS Shell Dlg 2", 1},
      {"ja", true, {u"Tahoma", u"MS Mincho"}, u"Tahoma", 0},
      {"JA", true, {u"Tahoma"}, u"Tahoma", 0},
      {"ja", true, {u"Tunga", u"GulimChe", u"MS Mincho"}, u"Tunga", 1},
      {"ja", true, {u"GulimChe", u"MS Mincho"}, u"GulimChe", 0},
      {"ja", true, {u"MS Mincho"}, u"MS Mincho", 128},
      {"ja", false, {}, u"MS Shell Dlg", 1},
      {"ko", true, {u"GulimChe", u"MingLiu"}, u"GulimChe", 129},
      {"Ko", true, {u"MingLiu", u"Tahoma"}, u"MingLiu", 129},
      {"ko", true, {u"Tahoma"}, u"MS Shell Dlg 2", 1},
      {" ja", true, {u"Tahoma"}, u"MS Shell Dlg 2", 1},
      {"jap", true, {u"Tahoma"}, u"MS Shell Dlg 2", 1},
  };
  for (const Case& c : cases) {
    const LanguageFont f =
        ChooseLanguageFont(c.lang, c.nt, [&](const std::u16string& n) { return c.installed.count(n) > 0; });
    // For "ja" and "ko", the first installed font in a preference list is taken with its own
    // charset, so GulimChe wins over MS Mincho for "ja". "zh" only changes the charset, and a
    // language with none of its fonts installed keeps the default name.
    EXPECT_EQ(f.name, c.name) << c.lang;
    EXPECT_EQ(f.charset, c.charset) << c.lang;
  }
}

TEST(BuiltInEnglish, EveryIdTheProgramShowsHasAText) {
  // The ids that dialogs, buttons and the wait form look up.
  const int32_t shown[] = {1003, 1157, 1158, 1173, 1197, 1198, 1202, 1203, 1204, 1207,
                           1208, 1313, 1314, 1315, 1316, 1317, 1318, 1319, 1320};
  for (int32_t id : shown) EXPECT_FALSE(BuiltInEnglishText(id).empty()) << id;
  // Ids outside the table, including neighbours of listed ids and the extremes, give an empty
  // text.
  for (int32_t id : {0, -1, 1, 1002, 1199, 1205, 1321, 2147483647}) EXPECT_EQ(BuiltInEnglishText(id), u"") << id;
  // The wait form's design-time texts.
  EXPECT_EQ(BuiltInEnglishText(1204), u"Please wait while Nim-Brel turns off Messenger service...");
  EXPECT_EQ(BuiltInEnglishText(1208), u"Please Wait");
  // Already decoded: a line break, no mark.
  EXPECT_NE(BuiltInEnglishText(1202).find(u"\r\n"), std::u16string::npos);
  // Built-in texts carry real CR LF pairs, not the "#13" marks that language texts use.
  EXPECT_EQ(BuiltInEnglishText(1202).find(u"#13"), std::u16string::npos);
}

TEST(BuiltInEnglish, ButtonsShownTogetherHaveDistinctAccessKeys) {
  // The key is the character after the first ampersand, upper-cased if it is an ASCII letter. The
  // inner EXPECT also demands that the caption has no second ampersand.
  auto accessKey = [](int32_t id) {
    const std::u16string text = BuiltInEnglishText(id);
    const size_t at = text.find(u'&');
    if (at == std::u16string::npos || at + 1 >= text.size()) return char16_t(0);
    EXPECT_EQ(text.find(u'&', at + 1), std::u16string::npos) << id;
    const char16_t c = text[at + 1];
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
  };
  // Yes, No, OK, Cancel, Help, All, No to All, Yes to All; Abort, Retry, Ignore.
  const std::set<int32_t> groups[] = {{1197, 1198, 1173, 1207, 1003, 1318, 1319, 1320}, {1315, 1316, 1317}};
  for (const std::set<int32_t>& group : groups) {
    std::set<char16_t> keys;
    for (int32_t id : group) {
      const char16_t key = accessKey(id);
      // Captions without an ampersand have no key and are not compared.
      if (key == 0) continue;  // OK and Cancel: Enter and Esc
      EXPECT_TRUE(keys.insert(key).second) << "access key of " << id << " taken twice";
    }
  }
}
