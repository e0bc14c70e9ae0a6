/*
 * Typed registry calls over the ANSI Win32 API. RegistryValue carries a value read or to be
 * written and converts between kinds. GetRegistryValue opens the key read-only, trying narrower
 * access rights in turn, checks the stored type against the requested kind and otherwise falls
 * back to a default for that kind, logging why. SetRegistryValue opens or creates the key with
 * full access and stores the value in the registry type its kind maps to. Key deletion removes
 * subkeys depth first, the two name listers share one enumeration routine, and reseller value
 * names are recognised so the log never shows their contents.
 */
#include "registry/suRegistryCalls.h"

#include <cstring>

#include "common/Interaction.h"
#include "common/LibrarySearch.h"
#include "common/Log.h"
#include "common/Text.h"
#include "common/WinHandles.h"
#include "registry/NMBRegConsts.h"

namespace nmb {

// ---- RegistryValue ---------------------------------------------------------

RegistryValue RegistryValue::Integer(int32_t v) {
  // Each factory sets the tag and its own field only; the other fields keep their defaults.
  RegistryValue r;
  r.tag_ = Tag::Integer;
  r.integer_ = v;
  return r;
}
RegistryValue RegistryValue::Date(double days) {
  RegistryValue r;
  r.tag_ = Tag::Date;
  r.date_ = days;
  return r;
}
RegistryValue RegistryValue::Boolean(bool v) {
  RegistryValue r;
  r.tag_ = Tag::Boolean;
  r.boolean_ = v;
  return r;
}
RegistryValue RegistryValue::Text(std::string v) {
  RegistryValue r;
  r.tag_ = Tag::Text;
  r.text_ = std::move(v);
  return r;
}

// A date keeps only its whole-day part: 45000.75 gives "45000" and the time of day is lost.
std::string RegistryValue::ToText() const {
  switch (tag_) {
    case Tag::Integer: return DecimalText(integer_);
    case Tag::Boolean: return boolean_ ? "True" : "False";
    case Tag::Text: return text_;
    case Tag::Date: return DecimalText(static_cast<int32_t>(date_));
    case Tag::Empty: break;
  }
  // Reached only for Empty.
  return std::string();
}

// Booleans give 1 or 0; text that ParseInt32 rejects gives 0, so "abc" and "0" read the same.
int32_t RegistryValue::ToInteger() const {
  switch (tag_) {
    case Tag::Integer: return integer_;
    case Tag::Boolean: return boolean_ ? 1 : 0;
    // Truncates toward zero, so -0.5 becomes 0.
    case Tag::Date: return static_cast<int32_t>(date_);
    case Tag::Text: {
      int32_t v = 0;
      return ParseInt32(text_, v) ? v : 0;
    }
    case Tag::Empty: break;
  }
  return 0;
}

// Anything that is not a date goes through ToInteger, so the text "42" becomes 42.0 and true
// becomes 1.0.
double RegistryValue::ToDate() const { return tag_ == Tag::Date ? date_ : static_cast<double>(ToInteger()); }

// Text is true when it equals "true" in any ASCII case or parses to a nonzero integer: "TRUE" and
// "5" are true, "yes" is false.
bool RegistryValue::ToBoolean() const {
  if (tag_ == Tag::Text) return EqualsIgnoreAsciiCase(text_, "true") || ToInteger() != 0;
  return ToInteger() != 0;
}

// ---- helpers ---------------------------------------------------------------

namespace {

// KEY_READ without KEY_NOTIFY; used to test whether a key exists and as the second open attempt
// when reading.
constexpr REGSAM kExistsAccess = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

// Only the four ValueKind numbers pass; both Get and Set treat any other number as a caller error.
bool IsKnownKind(int32_t kind) {
  return kind == KindInteger || kind == KindDate || kind == KindBoolean || kind == KindString;
}

void ShowUnexpectedKind(const char* text) {
  // When MayShowWindow returns false, both the box and its log line are skipped.
  if (!MayShowWindow((std::string("error box \"") + text + "\"").c_str())) return;
  Log("dialog shown: error box \"", text, "\"");
  PreloadWindowLibraries();
  MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONINFORMATION);
}

// ---- what the diagnostic log shows of the registry -------------------------

// The reseller values are kept scrambled; the log names them but never
// shows what they hold.
bool IsScrambledValue(const std::string& name) {
  // Registry value names are case-insensitive, so the comparison ignores ASCII case.
  for (const char* scrambled : {ValueResellerCode, ValueResellerCodeCopy, ValueResellerRr, ValueResellerRt,
                                ValueResellerRdi, ValueResellerRd})
    if (EqualsIgnoreAsciiCase(name, scrambled)) return true;
  return false;
}

// `"name" = value` as the log shows it.
std::string ShownValue(const std::string& name, const RegistryValue& value) {
  std::string text = "\"";
  text += AnsiToUtf8(name);
  text += "\"";
  // Tested before the tag so a reseller value's contents never reach the log, whatever kind it
  // holds.
  if (IsScrambledValue(name)) return text + " (scrambled, not shown)";
  switch (value.tag()) {
    case RegistryValue::Tag::Text:
      text += " = \"";
      text += AnsiToUtf8(value.ToText());
      return text + "\"";
    case RegistryValue::Tag::Integer:
      text += " = ";
      AppendLogPart(text, value.ToInteger());
      return text;
    case RegistryValue::Tag::Boolean:
      return text + (value.ToBoolean() ? " = true" : " = false");
    // Dates are not formatted for the log.
    case RegistryValue::Tag::Date:
      return text + " = a date";
    case RegistryValue::Tag::Empty:
      break;
  }
  // An empty value, such as the result of an unknown kind, is logged as empty.
  return text + " (empty)";
}

// Why a read gave the default, for the log.
struct ReadFailure {
  LONG error = ERROR_SUCCESS;  // the failed open or query, when that was it
  // True when the key itself could not be opened; error then holds the code from the open.
  bool noKey = false;
  DWORD otherType = REG_NONE;  // the stored type, when it was not the kind's
  // The type matched but the data length did not.
  bool badSize = false;
};

void LogReadFailure(RootKey root, const std::string& keyPath, const std::string& valueName,
                    const ReadFailure& failure, const RegistryValue& fallback) {
  if (!LogEnabled()) return;
  // A not-found error means a missing key or a missing value, other errors are given with their
  // text, and no error means the stored type or size was wrong.
  std::string reason;
  if (failure.error == ERROR_FILE_NOT_FOUND) {
    reason = failure.noKey ? "no such key" : "no such value";
  } else if (failure.error != ERROR_SUCCESS) {
    reason = failure.noKey ? "key not opened: " : "value not read: ";
    reason += LogErrorText(static_cast<DWORD>(failure.error));
  } else {
    // For example, a REG_SZ value read as an integer gives "stored with type 1".
    reason = "stored with type " + UnsignedText(failure.otherType) + (failure.badSize ? " but another size" : "");
  }
  Log("registry read ", LogKey(root, keyPath.c_str()), " ", ShownValue(valueName, fallback), " (the default: ",
      reason, ")");
}

// Read-only open with the narrowing fallbacks; never creates the key.
UniqueRegKey OpenForReading(RootKey root, const std::string& keyPath, LONG* error = nullptr) {
  LONG rc = ERROR_SUCCESS;
  // Tries KEY_READ, then the same rights without KEY_NOTIFY, then query-only, so a key whose
  // permissions refuse the wider rights can still be read.
  for (REGSAM access : {static_cast<REGSAM>(KEY_READ), kExistsAccess, static_cast<REGSAM>(KEY_QUERY_VALUE)}) {
    UniqueRegKey key;
    rc = RegOpenKeyExA(root, keyPath.c_str(), 0, access, key.receive());
    if (rc == ERROR_SUCCESS) return key;
  }
  // Only the error from the last, query-only attempt is reported.
  if (error) *error = rc;
  return UniqueRegKey();
}

// Needs only query and enumerate rights, so a key that can be read but not written still counts as
// existing.
bool KeyExists(RootKey root, const std::string& keyPath) {
  UniqueRegKey key;
  return RegOpenKeyExA(root, keyPath.c_str(), 0, kExistsAccess, key.receive()) == ERROR_SUCCESS;
}

// Type and data of a value, whatever its size.
bool QueryValue(HKEY key, const std::string& name, DWORD& type, std::string& data, LONG& error) {
  // This first query only learns the size; a zero-size value still goes through the loop with a
  // null buffer.
  DWORD size = 0;
  error = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (error != ERROR_SUCCESS) return false;
  // At most eight attempts while the value keeps growing; when the registry does not report a size
  // the buffer goes from size to size*2+1, e.g. 10 to 21, and after the last attempt the read
  // fails with ERROR_MORE_DATA left in error.
  for (int attempt = 0; attempt < 8; ++attempt) {
    data.assign(size, '\0');
    DWORD got = size;
    error = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &got);
    if (error == ERROR_SUCCESS) {
      // The value may have shrunk since the size query, so the data is cut to the bytes actually
      // written.
      data.resize(got < size ? got : size);
      return true;
    }
    if (error != ERROR_MORE_DATA) return false;
    size = got > size ? got : size * 2 + 1;  // the value grew between the two queries
  }
  return false;
}

bool ReadTyped(HKEY key, int32_t kind, const std::string& name, RegistryValue& result, ReadFailure& failure) {
  DWORD type = 0;
  std::string data;
  if (!QueryValue(key, name, type, data, failure.error)) return false;
  // Kept before the kind check so a type mismatch is logged with the type that was found.
  failure.otherType = type;
  switch (kind) {
    case KindInteger:
    case KindBoolean: {
      // Integers and booleans both need a 4-byte REG_DWORD; any nonzero DWORD reads as true.
      if (type != REG_DWORD) return false;
      if (data.size() != sizeof(DWORD)) {
        failure.badSize = true;
        return false;
      }
      int32_t v;
      // memcpy copies the bytes into an int32_t without relying on how the string's buffer is
      // aligned.
      std::memcpy(&v, data.data(), sizeof v);
      result = kind == KindInteger ? RegistryValue::Integer(v) : RegistryValue::Boolean(v != 0);
      return true;
    }
    case KindDate: {
      // Dates are the raw 8 bytes of a double in REG_BINARY, the same form StoreTyped writes.
      if (type != REG_BINARY) return false;
      if (data.size() != sizeof(double)) {
        failure.badSize = true;
        return false;
      }
      double d;
      std::memcpy(&d, data.data(), sizeof d);
      result = RegistryValue::Date(d);
      return true;
    }
    case KindString: {
      // REG_EXPAND_SZ is accepted, but its environment variables are not expanded.
      if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
      // The data may include the terminator and bytes after it, so the text is cut at the first
      // NUL.
      const size_t nul = data.find('\0');
      if (nul != std::string::npos) data.resize(nul);
      result = RegistryValue::Text(std::move(data));
      return true;
    }
  }
  return false;
}

// Defaults used when a read fails: -1, false or an empty string; a date defaults to the integer 0,
// which ToDate turns into 0.0.
RegistryValue DefaultOf(int32_t kind) {
  switch (kind) {
    case KindInteger: return RegistryValue::Integer(-1);
    case KindDate: return RegistryValue::Integer(0);
    case KindBoolean: return RegistryValue::Boolean(false);
    case KindString: return RegistryValue::Text(std::string());
  }
  // GetRegistryValue rejects unknown kinds before calling this, so this line is not reached from
  // it.
  return RegistryValue();
}

// Text that is no number cannot be stored as one.
constexpr LONG kNotANumber = -1;

// Integers and booleans go into REG_DWORD, dates into an 8-byte REG_BINARY double, strings into
// REG_SZ.
LONG StoreTyped(HKEY key, int32_t kind, const std::string& name, const RegistryValue& value) {
  switch (kind) {
    case KindInteger:
    case KindBoolean: {
      // Only integer text is checked: "12" stores 12, while "twelve" stores nothing and returns
      // kNotANumber instead of writing 0. Booleans go through ToBoolean, so the text "true" stores
      // 1.
      if (kind == KindInteger && value.tag() == RegistryValue::Tag::Text) {
        int32_t parsed;
        if (!ParseInt32(value.ToText(), parsed)) return kNotANumber;
      }
      // Negative integers keep their bit pattern: -1 is stored as 0xFFFFFFFF and reads back as -1.
      const DWORD v = kind == KindInteger ? static_cast<DWORD>(value.ToInteger()) : (value.ToBoolean() ? 1u : 0u);
      return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    case KindDate: {
      const double d = value.ToDate();
      return RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&d), sizeof d);
    }
    case KindString: {
      // Values that are not text are written in their ToText form, e.g. the integer 5 as "5".
      const std::string text = value.ToText();
      return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
    }
  }
  // SetRegistryValue checks the kind first, so this line is not reached from it.
  return kNotANumber;
}

// The registry gives the longest name in characters; as ANSI text a
// character of a double-byte code page takes two bytes.
size_t AnsiNameBuffer(DWORD longestCharacters) { return (static_cast<size_t>(longestCharacters) + 1) * 2; }

// RegDeleteKeyA cannot remove a key that still has subkeys, so every subkey is deleted first,
// depth first, and then the key itself.
bool DeleteKeyTree(RootKey root, const std::string& keyPath) {
  {
    // The scope closes the enumeration handle before the key is deleted.
    UniqueRegKey key;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_ALL_ACCESS, key.receive()) == ERROR_SUCCESS) {
      DWORD subkeys = 0;
      DWORD longest = 0;
      if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        std::string name;
        // Counts down from the last index, so removing a subkey does not shift the indexes still
        // to be visited.
        for (DWORD index = subkeys; index-- > 0;) {
          // A longest name of 10 characters gives a 22-byte buffer.
          name.assign(AnsiNameBuffer(longest), '\0');
          DWORD length = static_cast<DWORD>(name.size());
          if (RegEnumKeyExA(key.get(), index, &name[0], &length, nullptr, nullptr, nullptr, nullptr) ==
              ERROR_SUCCESS) {
            name.resize(length);
            // A subkey that cannot be deleted is only logged by the inner call; the parent's own
            // delete below then fails.
            DeleteKeyTree(root, keyPath + "\\" + name);
          }
        }
      }
    }
  }
  // Runs even when the key could not be opened for enumeration, so a key without subkeys is still
  // deleted.
  const LONG rc = RegDeleteKeyA(root, keyPath.c_str());
  if (rc == ERROR_SUCCESS) {
    Log("registry key deleted: ", LogKey{root, keyPath.c_str()});
  } else {
    Log("registry key not deleted: ", LogKey{root, keyPath.c_str()}, ": ", LogError{static_cast<DWORD>(rc)});
  }
  return rc == ERROR_SUCCESS;
}

enum class Listing { Values, Keys };

// The vector is cleared first, so any failure leaves it empty; the count returned is the number of
// names actually read.
int32_t CollectNames(RootKey root, const std::string& keyPath, std::vector<std::string>* names, Listing what) {
  if (names) names->clear();
  const char* listed = what == Listing::Values ? " values" : " subkeys";
  LONG openError = ERROR_SUCCESS;
  // A key that is missing or cannot be opened counts as zero names; the caller cannot tell this
  // from an empty key.
  UniqueRegKey key = OpenForReading(root, keyPath, &openError);
  if (!key) {
    if (openError == ERROR_FILE_NOT_FOUND) {
      Log("registry key ", LogKey{root, keyPath.c_str()}, ": no such key, counts 0", listed);
    } else {
      Log("registry key ", LogKey{root, keyPath.c_str()}, " not opened, counts 0", listed, ": ",
          LogError{static_cast<DWORD>(openError)});
    }
    return 0;
  }
  DWORD subkeys = 0, longestKey = 0, values = 0, longestValue = 0;
  const LONG infoError = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestKey, nullptr,
                                          &values, &longestValue, nullptr, nullptr, nullptr);
  if (infoError != ERROR_SUCCESS) {
    Log("registry key ", LogKey{root, keyPath.c_str()}, " not queried, counts 0", listed, ": ",
        LogError{static_cast<DWORD>(infoError)});
    return 0;
  }
  const DWORD count = what == Listing::Values ? values : subkeys;
  const DWORD longest = what == Listing::Values ? longestValue : longestKey;
  std::vector<std::string> collected;
  std::string name;
  // A name that fails to enumerate, for example one added with a longer name after the query, is
  // skipped rather than retried, so the count can be below the queried total.
  for (DWORD index = 0; index < count; ++index) {
    name.assign(AnsiNameBuffer(longest), '\0');
    DWORD length = static_cast<DWORD>(name.size());
    const LONG rc = what == Listing::Values
                        ? RegEnumValueA(key.get(), index, &name[0], &length, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyExA(key.get(), index, &name[0], &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) continue;
    name.resize(length);
    collected.push_back(name);
  }
  if (LogEnabled()) {
    std::string list;
    for (const std::string& collectedName : collected) {
      list += list.empty() ? "\"" : ", \"";
      list += AnsiToUtf8(collectedName);
      list += "\"";
    }
    // The singular is used only for exactly one name: 0 values, 1 value, 2 values.
    const char* counted = collected.size() != 1 ? listed : what == Listing::Values ? " value" : " subkey";
    Log("registry key ", LogKey{root, keyPath.c_str()}, ": ", collected.size(), counted, list.empty() ? "" : " (",
        list, list.empty() ? "" : ")");
  }
  if (names) names->insert(names->end(), collected.begin(), collected.end());
  return static_cast<int32_t>(collected.size());
}

}  // namespace

// ---- the six calls -----------------------------------------------------------

RegistryValue GetRegistryValue(RootKey root, const std::string& keyPath, int32_t kind, const std::string& valueName) {
  // An unknown kind shows an error box and returns an empty value, not one of the defaults.
  if (!IsKnownKind(kind)) {
    ShowUnexpectedKind("GetRegistryValue: unexpected var type");
    return RegistryValue();
  }
  ReadFailure failure;
  UniqueRegKey key = OpenForReading(root, keyPath, &failure.error);
  // Tells the log whether the key or the value was missing.
  failure.noKey = !key;
  RegistryValue result;
  if (key && ReadTyped(key.get(), kind, valueName, result, failure)) {
    if (LogEnabled()) Log("registry read ", LogKey{root, keyPath.c_str()}, " ", ShownValue(valueName, result));
    return result;
  }
  // Any failure, whether open, query, type or size, gives the default for the kind.
  result = DefaultOf(kind);
  LogReadFailure(root, keyPath, valueName, failure, result);
  return result;
}

bool SetRegistryValue(RootKey root, const std::string& keyPath, bool mayCreate, int32_t kind,
                      const std::string& valueName, const RegistryValue& value) {
  UniqueRegKey key;
  DWORD disposition = 0;
  // Without mayCreate a missing key fails here and nothing is written.
  const LONG rc = mayCreate ? RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, key.receive(), &disposition)
                            : RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_ALL_ACCESS, key.receive());
  if (rc != ERROR_SUCCESS) {
    if (LogEnabled())
      Log("registry write ", LogKey{root, keyPath.c_str()}, " ", ShownValue(valueName, value),
          " not done: key not opened: ", LogError{static_cast<DWORD>(rc)});
    return false;
  }
  if (disposition == REG_CREATED_NEW_KEY) Log("registry key created: ", LogKey{root, keyPath.c_str()});
  // Checked after opening: with mayCreate the key exists afterwards even for an unknown kind, and
  // the call returns true with nothing written.
  if (!IsKnownKind(kind)) {
    ShowUnexpectedKind("SetRegistryValue: unexpected var type");
    return true;
  }
  const LONG stored = StoreTyped(key.get(), kind, valueName, value);
  if (LogEnabled()) {
    const std::string shown = ShownValue(valueName, value);
    if (stored == ERROR_SUCCESS) {
      Log("registry write ", LogKey{root, keyPath.c_str()}, " ", shown);
    } else if (stored == kNotANumber) {
      Log("registry write ", LogKey{root, keyPath.c_str()}, " ", shown, " not done: not a number");
    } else {
      Log("registry write ", LogKey{root, keyPath.c_str()}, " ", shown, " not done: ",
          LogError{static_cast<DWORD>(stored)});
    }
  }
  return stored == ERROR_SUCCESS;
}

bool DeleteRegistryKey(RootKey root, const std::string& keyPath) {
  // A missing key returns false and nothing is attempted.
  if (!KeyExists(root, keyPath)) {
    Log("registry key ", LogKey{root, keyPath.c_str()}, " not there, nothing deleted");
    return false;
  }
  return DeleteKeyTree(root, keyPath);
}

bool DeleteRegistryValue(RootKey root, const std::string& keyPath, const std::string& valueName) {
  if (!KeyExists(root, keyPath)) {
    Log("registry value ", LogKey{root, keyPath.c_str()}, " \"", LogAnsi(valueName),
        "\" not deleted: no such key");
    return false;
  }
  UniqueRegKey key;
  const LONG opened = RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_ALL_ACCESS, key.receive());
  // When the key exists but the full-access open fails, the error from that open becomes the
  // result.
  const LONG rc = key ? RegDeleteValueA(key.get(), valueName.c_str()) : opened;
  if (rc == ERROR_SUCCESS) {
    Log("registry value ", LogKey{root, keyPath.c_str()}, " \"", LogAnsi(valueName), "\" deleted");
  } else if (rc == ERROR_FILE_NOT_FOUND) {
    Log("registry value ", LogKey{root, keyPath.c_str()}, " \"", LogAnsi(valueName), "\" not deleted: no such value");
  } else if (LogEnabled()) {
    Log("registry value ", LogKey{root, keyPath.c_str()}, " \"", LogAnsi(valueName), "\" not deleted: ",
        LogError{static_cast<DWORD>(rc)});
  }
  // RegFlushKey writes the change to disk before the call returns.
  if (key) RegFlushKey(key.get());
  return rc == ERROR_SUCCESS;
}

// Pass null to get only the count.
int32_t GetRegistryValueNames(RootKey root, const std::string& keyPath, std::vector<std::string>* names) {
  return CollectNames(root, keyPath, names, Listing::Values);
}

int32_t GetRegistryKeyNames(RootKey root, const std::string& keyPath, std::vector<std::string>* names) {
  return CollectNames(root, keyPath, names, Listing::Keys);
}

}  // namespace nmb
