// Lists registry keys for the demo, one line per key and per value, names
// in alphabetical order, so that two listings compare line by line:
//
//   regshow.exe KEY...        KEY as HKCU\... or HKLM\..., with subkeys
//
//   key: HKCU\Software\Quorbel\NimBrel
//   value: HKCU\Software\Quorbel\NimBrel\rc = 12 (scrambled 7a8f77)
//   value: HKCU\Software\Quorbel\NimBrel\firsttime = 1 (dword)
//
// The reseller values are shown unscrambled by the program's own code,
// beside their stored bytes. A missing key prints nothing.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"

namespace {

bool IsScrambledName(const std::string& name) {
  for (const char* scrambled : {nmb::ValueResellerCode, nmb::ValueResellerCodeCopy, nmb::ValueResellerRr,
                                nmb::ValueResellerRt, nmb::ValueResellerRdi, nmb::ValueResellerRd})
    if (lstrcmpiA(name.c_str(), scrambled) == 0) return true;
  return false;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Printable ASCII as it is, other bytes as \xNN; quoted when empty or when
// blanks at either end would otherwise not show.
std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += "\\x" + Hex(std::string(1, static_cast<char>(c)));
    }
  }
  if (out.empty() || out.front() == ' ' || out.back() == ' ') return "\"" + out + "\"";
  return out;
}

std::string ValueText(const std::string& name, DWORD type, const std::string& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const std::string text = data.substr(0, data.find('\0'));
    if (IsScrambledName(name)) {
      // The writer puts a '?' before the text it scrambles.
      const std::string plain = nmb::UnscrambleText(nmb::ScrambleKey, text);
      if (!text.empty() && plain.size() + 1 == text.size() &&
          nmb::ScrambleText(nmb::ScrambleKey, plain) == text)
        return Shown(plain) + " (scrambled " + Hex(text) + ")";
    }
    return Shown(text);
  }
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    CopyMemory(&v, data.data(), 4);
    return std::to_string(v) + " (dword)";
  }
  return Hex(data) + " (type " + std::to_string(type) + ")";
}

void ShowKey(HKEY root, const std::string& rootName, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  const std::string shownPath = rootName + "\\" + path;
  std::printf("key: %s\n", shownPath.c_str());

  struct Value {
    std::string name;
    DWORD type;
    std::string data;
  };
  std::vector<Value> values;
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD nameLength = sizeof name;
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    nameLength = sizeof name;
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type,
                      reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &size) != ERROR_SUCCESS)
      continue;
    data.resize(size);
    values.push_back({std::string(name, nameLength), type, data});
  }
  std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.name < b.name; });
  for (const Value& v : values) {
    const std::string shownName = v.name.empty() ? "(default)" : v.name;
    std::printf("value: %s\\%s = %s\n", shownPath.c_str(), shownName.c_str(),
                ValueText(v.name, v.type, v.data).c_str());
  }

  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameLength = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, nameLength);
  }
  RegCloseKey(key);
  std::sort(subkeys.begin(), subkeys.end());
  for (const std::string& sub : subkeys) ShowKey(root, rootName, path + "\\" + sub);
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF, as the demo compares them
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t slash = arg.find('\\');
    const std::string rootName = arg.substr(0, slash);
    HKEY root = nullptr;
    if (rootName == "HKCU") root = HKEY_CURRENT_USER;
    if (rootName == "HKLM") root = HKEY_LOCAL_MACHINE;
    if (!root || slash == std::string::npos) {
      std::fprintf(stderr, "regshow: %s is not HKCU\\... or HKLM\\...\n", arg.c_str());
      return 2;
    }
    ShowKey(root, rootName, arg.substr(slash + 1));
  }
  return 0;
}
