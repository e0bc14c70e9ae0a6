// The reseller code: the process-wide value, its scrambled form in the
// registry and the writer that stores all reseller values at once.
#pragma once
#include <cstdint>
#include <string>

namespace nmb {

// Process-wide; zero until start-up decodes "rc".
extern int32_t ResellerCode;

constexpr const char ScrambleKey[] = "Gorblet!";

// Marker "?" plus the text, each byte shifted by the key's sequence.
std::string ScrambleText(const std::string& key, const std::string& plain);
// Shifts back and drops the first character, whatever it is.
std::string UnscrambleText(const std::string& key, const std::string& stored);

// Writes rc, rr, rt, rdi, rd and rn to the user's product key and creates
// the machine-wide maker key with "mo" = "2" when it cannot be opened.
// Returns whether every user-side write succeeded (the machine-wide step
// is best effort and does not count).
bool WriteResellerValues(const std::string& key);

}  // namespace nmb
