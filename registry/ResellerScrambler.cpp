// Portable half of stResellerRegWriter: the scrambler.
#include <cstdint>
#include <string>

#include "registry/stResellerRegWriter.h"

namespace nmb {
namespace {

// Shift sequence seeded with the byte sum of the key, so two keys with the same bytes in any order
// give the same shifts.
class ShiftSequence {
 public:
  explicit ShiftSequence(const std::string& key) {
    uint32_t seed = 0;
    for (unsigned char c : key) seed += c;
    state_ = seed;
  }
  unsigned Next() {
    // A linear congruential step modulo 2^32; scaling the state by 100 and keeping the top 32 bits
    // gives a shift from 0 to 99.
    state_ = state_ * 134775813u + 1u;
    return static_cast<unsigned>((static_cast<uint64_t>(state_) * 100u) >> 32);
  }

 private:
  uint32_t state_;
};

}  // namespace

std::string ScrambleText(const std::string& key, const std::string& plain) {
  // The marker uses the first shift, so the bytes of the plain text start at the second.
  std::string text = "?" + plain;
  ShiftSequence shifts(key);
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) + shifts.Next());
  return text;
}

std::string UnscrambleText(const std::string& key, const std::string& stored) {
  std::string text = stored;
  ShiftSequence shifts(key);
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) - shifts.Next());
  // Byte arithmetic wraps modulo 256, so subtracting the same shifts in the same order restores
  // every byte.
  if (!text.empty()) text.erase(0, 1);
  return text;
}

}  // namespace nmb
