/*
 * Decodes language texts from UTF-8 to UTF-16, turns their "#13" marks into CR LF, supplies
 * English texts for ids that have none, and picks a dialog font for a language.
 * DecodeLanguageTextUtf8 runs the decoder first and the mark replacement on its result.
 * ChooseLanguageFont asks a caller-given test which fonts are installed, so nothing here calls the
 * platform.
 */
#include "localization/LangText.h"

#include <initializer_list>

#include "common/Text.h"

namespace nmb {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

template <typename String>
String ReplaceMarks(const String& text) {
  String out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Example: "a#13b" gives "a", CR, LF, "b". A "#1" at the very end is copied as it is, since
    // the test needs all three characters in range.
    if (i + 2 < text.size() && text[i] == '#' && text[i + 1] == '1' && text[i + 2] == '3') {
      out.push_back('\r');
      out.push_back('\n');
      i += 3;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::u16string DecodeUtf8Prefix(const char* bytes, size_t count) {
  std::u16string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < count) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (i + 1 >= count || !IsContinuation(p[i + 1])) break;
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F)));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (i + 2 >= count || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2])) break;
      const unsigned value = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      // Overlong forms and encoded surrogates are not characters.
      if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) break;
      out.push_back(static_cast<char16_t>(value));
      i += 3;
    } else {
      break;  // stray continuation, overlong lead, or a form longer than three bytes
    }
  }
  return out;
}

std::u16string BuiltInEnglishText(int32_t id) {
  struct Entry {
    int32_t id;
    const char16_t* text;
  };
  // Every id the program looks up. The access keys are those of the
  // system's own message boxes; 1204 and 1208 are the wait form's
  // design-time texts.
  static const Entry English[] = {
      {1003, u"&Help"},
      {1157, u"Error"},
      {1158, u"Information"},
      {1173, u"OK"},
      {1197, u"&Yes"},
      {1198, u"&No"},
      {1202, u"The Windows Messenger service is running. It can show pop-up messages sent over the network.\r\n"
             u"Do you want Nim-Brel to turn it off?"},
      {1203, u"Nim-Brel could not turn off the Messenger service."},
      {1204, u"Please wait while Nim-Brel turns off Messenger service..."},
      {1207, u"Cancel"},
      {1208, u"Please Wait"},
      {1313, u"Warning"},
      {1314, u"Confirm"},
      {1315, u"&Abort"},
      {1316, u"&Retry"},
      {1317, u"&Ignore"},
      {1318, u"&All"},
      {1319, u"N&o to All"},
      {1320, u"Yes to A&ll"},
  };
  // Linear search over the nineteen entries; an id not listed gives an empty string.
  for (const Entry& entry : English)
    if (entry.id == id) return entry.text;
  return std::u16string();
}

std::string ReplaceLineBreakMarks(const std::string& text) { return ReplaceMarks(text); }
std::u16string ReplaceLineBreakMarks(const std::u16string& text) { return ReplaceMarks(text); }

std::u16string DecodeLanguageTextUtf8(const char* bytes, size_t count) {
  return ReplaceLineBreakMarks(DecodeUtf8Prefix(bytes, count));
}

LanguageFont ChooseLanguageFont(const std::string& lang, bool ntFamily,
                                const std::function<bool(const std::u16string&)>& installed) {
  LanguageFont font;
  // The result for any other language, and for ja or ko when none of their listed fonts is
  // installed: the shell dialog font with charset 1.
  font.name = ntFamily ? u"MS Shell Dlg 2" : u"MS Shell Dlg";
  font.charset = 1;
  struct Choice {
    const char16_t* name;
    uint8_t charset;
  };
  // Takes the first installed font of the list, in order, together with its charset; when none is
  // installed, the default above stays.
  auto firstInstalled = [&](std::initializer_list<Choice> choices) {
    for (const Choice& c : choices) {
      if (installed(c.name)) {
        font.name = c.name;
        font.charset = c.charset;
        return;
      }
    }
  };
  if (EqualsIgnoreAsciiCase(lang, "zh")) {
    // Chinese keeps the default font name and changes only the charset.
    font.charset = 134;
  } else if (EqualsIgnoreAsciiCase(lang, "ja")) {
    firstInstalled({{u"Tahoma", 0}, {u"Tunga", 1}, {u"GulimChe", 0}, {u"MS Mincho", 128}});
  } else if (EqualsIgnoreAsciiCase(lang, "ko")) {
    firstInstalled({{u"GulimChe", 129}, {u"MingLiu", 129}});
  }
  return font;
}

}  // namespace nmb
