/*
 * Builds the address for dispatch requests. ComposeDispatchURL takes the configured base when it
 * is an http or https URL, else the built-in default, and adds pc, rc and each non-empty optional
 * key; ComposeRequestSuffix gives the per-request keys to append after it. Every value passes
 * through EncodeQueryValue first.
 */
#include "app/DispatchUrl.h"

#include "NMBVersion.h"
#include "common/Text.h"

#ifndef NMB_DISPATCH_HOST
#define NMB_DISPATCH_HOST "dispatch.nim-brel.example"
#endif

namespace nmb {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// '&', '=', '?', '#', '%', space and every byte of 0x80 or above are not in this set, so they are
// escaped.
bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '@': case ':': case '/':
    case '!': case '*': case '\'': case '(': case ')': case ',': case ';':
      return true;
    default:
      return false;
  }
}

// The caller's separator starts as '?' and turns to '&' after the first key, so whichever key
// comes first gets the '?'.
void AppendKey(std::string& url, char& separator, const char* key, const std::string& value) {
  url += separator;
  url += key;
  url += '=';
  url += EncodeQueryValue(value);
  separator = '&';
}

}  // namespace

std::string DefaultDispatchBase() { return std::string("http://") + NMB_DISPATCH_HOST + "/php/disp0201.php"; }

std::string DispatchBaseOrDefault(const std::string& configuredBase) {
  if (StartsWithIgnoringCase(configuredBase, "http://") || StartsWithIgnoringCase(configuredBase, "https://"))
    return configuredBase;
  return DefaultDispatchBase();
}

// Each escaped byte becomes '%' and its two nibbles in upper-case hex: '&' (0x26) gives "%26". A
// two-byte UTF-8 letter gives two such triples.
std::string EncodeQueryValue(const std::string& value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (unsigned char c : value) {
    if (KeptAsIs(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return encoded;
}

std::string ComposeDispatchURL(int32_t resellerCode, const std::string& productCode, const DispatchValues& values) {
  std::string url = DispatchBaseOrDefault(values.disp);
  char separator = '?';
  if (!productCode.empty()) AppendKey(url, separator, "pc", productCode);
  AppendKey(url, separator, "rc", DecimalText(resellerCode));
  // The values are references into `values`, which lives longer than this loop.
  const struct {
    const char* key;
    const std::string& value;
  } optional[] = {{"cd", values.cd}, {"dcc", values.dcc}, {"drc", values.drc}, {"mo", values.mo}, {"sid", values.sid}};
  for (const auto& item : optional)
    if (!item.value.empty()) AppendKey(url, separator, item.key, item.value);
  return url;
}

std::string ComposeRequestSuffix(const std::string& operationCode, const std::string& address,
                                 const std::string& language) {
  // Starts with '&': ComposeDispatchURL always adds rc, so its result already holds the '?'.
  std::string suffix = "&ps=T&oc=" + EncodeQueryValue(operationCode);
  if (operationCode == "21") suffix += "&ead=" + EncodeQueryValue(address);
  // The version macros are joined to the literals around them when compiling, so they are not
  // encoded; only the language is.
  suffix += "&mjv=" NMB_VERSION_MAJOR_TEXT "&mnv=" NMB_VERSION_MINOR_TEXT "&bld=" NMB_VERSION_BUILD_TEXT "&lang=" +
            EncodeQueryValue(language);
  return suffix;
}

}  // namespace nmb
