// Text of the dispatch requests, without the registry: the base with its
// common query keys, the per-request suffix and the encoding of values.
#pragma once
#include <cstdint>
#include <string>

namespace nmb {

// "http://" + the build's dispatch host + "/php/disp0201.php".
std::string DefaultDispatchBase();

// A configured base is used only when it is an http or https URL (scheme
// compared ignoring case); anything else could make the shell start a
// program or open a file, so it counts as missing.
std::string DispatchBaseOrDefault(const std::string& configuredBase);

// Percent-encodes every byte that is not a letter, a digit or one of
// - . _ ~ @ : / ! * ' ( ) , ; so a value can never add query keys.
std::string EncodeQueryValue(const std::string& value);

// The values the base URL carries, as read from the registry.
struct DispatchValues {
  std::string disp;  // configured base, may be empty
  std::string cd;
  std::string dcc;
  std::string drc;
  std::string mo;  // from the machine-wide maker key
  std::string sid;
};

// Base, then pc (when the product code is not empty), rc, and cd, dcc, drc,
// mo, sid when not empty; the first key gets "?", the others "&".
std::string ComposeDispatchURL(int32_t resellerCode, const std::string& productCode, const DispatchValues& values);

// "&ps=T&oc=CODE", "&ead=ADDRESS" for code 21 only, then the version keys
// and "&lang=" with the language (which may be empty).
std::string ComposeRequestSuffix(const std::string& operationCode, const std::string& address,
                                 const std::string& language);

}  // namespace nmb
