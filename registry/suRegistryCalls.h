// The one door to the registry for the actions: typed reads and writes,
// deletions and counters. Every call opens, works and closes its key.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace nmb {

using RootKey = HKEY;

enum ValueKind : int32_t {
  KindInteger = 3,
  KindDate = 7,
  KindBoolean = 11,
  KindString = 256,
};

// A tagged value: nothing, an integer, a date (days since 1899-12-30 with
// the time as fraction), a boolean, or ANSI text.
class RegistryValue {
 public:
  enum class Tag { Empty, Integer, Date, Boolean, Text };

  RegistryValue() = default;
  static RegistryValue Integer(int32_t v);
  static RegistryValue Date(double days);
  static RegistryValue Boolean(bool v);
  static RegistryValue Text(std::string v);

  Tag tag() const { return tag_; }
  bool IsEmpty() const { return tag_ == Tag::Empty; }
  // Integers become decimal digits, booleans "True"/"False", empty becomes "".
  std::string ToText() const;
  // Text is parsed as a decimal integer (0 when it is not one).
  int32_t ToInteger() const;
  double ToDate() const;
  bool ToBoolean() const;

 private:
  Tag tag_ = Tag::Empty;
  int32_t integer_ = 0;
  double date_ = 0.0;
  bool boolean_ = false;
  std::string text_;
};

RegistryValue GetRegistryValue(RootKey root, const std::string& keyPath, int32_t kind, const std::string& valueName);
bool SetRegistryValue(RootKey root, const std::string& keyPath, bool mayCreate, int32_t kind,
                      const std::string& valueName, const RegistryValue& value);
bool DeleteRegistryKey(RootKey root, const std::string& keyPath);
bool DeleteRegistryValue(RootKey root, const std::string& keyPath, const std::string& valueName);
int32_t GetRegistryValueNames(RootKey root, const std::string& keyPath, std::vector<std::string>* names = nullptr);
int32_t GetRegistryKeyNames(RootKey root, const std::string& keyPath, std::vector<std::string>* names = nullptr);

// Shorthand for the string reads every caller makes.
inline std::string GetRegistryString(RootKey root, const std::string& keyPath, const std::string& valueName) {
  return GetRegistryValue(root, keyPath, KindString, valueName).ToText();
}

}  // namespace nmb
