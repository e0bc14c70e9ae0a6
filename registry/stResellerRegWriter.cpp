#include "registry/stResellerRegWriter.h"

#include <windows.h>

#include "common/Text.h"
#include "common/WinHandles.h"
#include "registry/NMBRegConsts.h"

namespace nmb {

int32_t ResellerCode = 0;

namespace {

bool WriteString(HKEY key, const char* name, const std::string& text) {
  return key && RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

bool WriteResellerValues(const std::string& key) {
  const std::string code = ScrambleText(key, DecimalText(ResellerCode));
  const std::string empty = ScrambleText(key, std::string());

  bool allWritten = true;
  {
    UniqueRegKey product;
    RegCreateKeyExA(HKEY_CURRENT_USER, ProductKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                    product.receive(), nullptr);
    allWritten &= WriteString(product.get(), ValueResellerCode, code);
    allWritten &= WriteString(product.get(), ValueResellerRr, empty);
    allWritten &= WriteString(product.get(), ValueResellerRt, empty);
    allWritten &= WriteString(product.get(), ValueResellerRdi, empty);
    allWritten &= WriteString(product.get(), ValueResellerRd, empty);
    allWritten &= WriteString(product.get(), ValueResellerCodeCopy, code);
  }

  UniqueRegKey maker;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MakerKeyPath, 0, KEY_ALL_ACCESS, maker.receive()) != ERROR_SUCCESS &&
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, MakerKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, maker.receive(), nullptr) == ERROR_SUCCESS) {
    WriteString(maker.get(), ValueMo, "2");
  }
  return allWritten;
}

}  // namespace nmb
