// Dispatch URLs from arbitrary registry values and addresses: every value
// must come back whole after decoding, and no value may add a query key,
// a fragment or leave the http(s) scheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/DispatchUrl.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& encoded) {
  std::string plain;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      plain += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) abort();
    const int hi = HexValue(encoded[i + 1]), lo = HexValue(encoded[i + 2]);
    if (hi < 0 || lo < 0) abort();
    plain += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string encoded = nmb::EncodeQueryValue(input);
  if (encoded.find_first_of("&=?#+ \"<>\\") != std::string::npos) abort();
  if (Decode(encoded) != input) abort();

  // Split the input into a base and a value; the URL always starts with
  // http:// or https://, and the value appears once, encoded.
  const size_t cut = size / 2;
  nmb::DispatchValues values;
  values.disp = input.substr(0, cut);
  values.sid = input.substr(cut);
  const std::string url = nmb::ComposeDispatchURL(7, "42150", values);
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (scheme.compare(0, 7, "http://") != 0 && scheme != "https://") abort();
  const std::string base = nmb::DispatchBaseOrDefault(values.disp);
  if (url.compare(0, base.size(), base) != 0) abort();
  const std::string tail = url.substr(base.size());
  const std::string expected =
      "?pc=42150&rc=7" + (values.sid.empty() ? std::string() : "&sid=" + nmb::EncodeQueryValue(values.sid));
  if (tail != expected) abort();
  return 0;
}
