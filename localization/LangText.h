// Decoding of language texts and the choice of a language font. No
// platform headers: tested and fuzzed natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace nmb {

// UTF-8 of one to three bytes per character into UTF-16. Stops at the first
// malformed or incomplete sequence (a four-byte form, an overlong form or
// an encoded surrogate counts as malformed) and keeps what came before.
std::u16string DecodeUtf8Prefix(const char* bytes, size_t count);

// Every "#13" becomes CR LF, left to right, without re-scanning what was
// put in.
std::string ReplaceLineBreakMarks(const std::string& text);
std::u16string ReplaceLineBreakMarks(const std::u16string& text);

// The whole NT-family lookup after the INI reader: decode, then line breaks.
std::u16string DecodeLanguageTextUtf8(const char* bytes, size_t count);

// The built-in English text of a string id that the program shows, for
// when language.ini does not give it or gives it empty: a dialog is never
// blank, and a question never has nameless buttons. Line breaks are CR LF
// already. Empty for an id the program does not show.
std::u16string BuiltInEnglishText(int32_t id);

struct LanguageFont {
  std::u16string name;
  uint8_t charset = 1;
};

// Font for the language code `lang` (compared ignoring case with "zh",
// "ja", "ko"); `installed` says whether a screen font of that name exists.
LanguageFont ChooseLanguageFont(const std::string& lang, bool ntFamily,
                                const std::function<bool(const std::u16string&)>& installed);

}  // namespace nmb
