/*
 * Stores the reseller values in the registry. ResellerCode, as decimal text, and four blank values
 * are each scrambled with the caller's key and written to the user's product key, with the code
 * written twice. The machine-wide maker key is created only when it cannot be opened. Each write
 * goes through WriteString, which logs the outcome but keeps scrambled texts out of the log.
 */
#include "registry/stResellerRegWriter.h"

#include <windows.h>

#include "common/Log.h"
#include "common/Text.h"
#include "common/WinHandles.h"
#include "registry/NMBRegConsts.h"

namespace nmb {

// WriteResellerValues reads this as the decimal text to scramble, so a value of 0 is stored as the
// scrambled "0".
int32_t ResellerCode = 0;

namespace {

// `shown`: whether the log may show the text (the reseller values are
// scrambled and stay out of it).
bool WriteString(HKEY root, const char* keyPath, HKEY key, const char* name, const std::string& text, bool shown) {
  // A key that failed to open arrives here as null; the write counts as failed and nothing is
  // logged.
  if (!key) return false;
  // The size includes the terminating NUL, as REG_SZ data expects.
  const LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1));
  if (LogEnabled()) {
    const char* what = shown ? "" : " (scrambled, not shown)";
    if (rc == ERROR_SUCCESS) {
      Log("registry write ", LogKey{root, keyPath}, " \"", name, "\"", what, shown ? " = \"" : "",
          LogAnsi(shown ? text : std::string()), shown ? "\"" : "");
    } else {
      Log("registry write ", LogKey{root, keyPath}, " \"", name, "\"", what, " not done: ",
          LogError{static_cast<DWORD>(rc)});
    }
  }
  return rc == ERROR_SUCCESS;
}

}  // namespace

bool WriteResellerValues(const std::string& key) {
  const std::string code = ScrambleText(key, DecimalText(ResellerCode));
  // The blank values are still scrambled, so each one is stored as the one-byte marker and is
  // never empty in the registry.
  const std::string empty = ScrambleText(key, std::string());

  bool allWritten = true;
  {
    // The block closes the product key before the maker key is opened.
    UniqueRegKey product;
    DWORD disposition = 0;
    const LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, ProductKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, product.receive(), &disposition);
    // The writes below still run with a null handle, so each one returns false and the whole call
    // reports failure.
    if (rc != ERROR_SUCCESS) {
      Log("registry key ", LogKey{HKEY_CURRENT_USER, ProductKeyPath},
          " not opened, no reseller value written: ", LogError{static_cast<DWORD>(rc)});
    } else if (disposition == REG_CREATED_NEW_KEY) {
      Log("registry key created: ", LogKey{HKEY_CURRENT_USER, ProductKeyPath});
    }
    const HKEY user = HKEY_CURRENT_USER;
    // &= does not stop at a failure, so every value is tried; any one failed write makes the
    // result false.
    allWritten &= WriteString(user, ProductKeyPath, product.get(), ValueResellerCode, code, false);
    allWritten &= WriteString(user, ProductKeyPath, product.get(), ValueResellerRr, empty, false);
    allWritten &= WriteString(user, ProductKeyPath, product.get(), ValueResellerRt, empty, false);
    allWritten &= WriteString(user, ProductKeyPath, product.get(), ValueResellerRdi, empty, false);
    allWritten &= WriteString(user, ProductKeyPath, product.get(), ValueResellerRd, empty, false);
    allWritten &= WriteString(user, ProductKeyPath, product.get(), ValueResellerCodeCopy, code, false);
  }

  // Opening first means an existing maker key is left as it is; only a freshly created key gets
  // "mo".
  UniqueRegKey maker;
  const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, MakerKeyPath, 0, KEY_ALL_ACCESS, maker.receive());
  if (opened == ERROR_SUCCESS) {
    Log("registry key ", LogKey{HKEY_LOCAL_MACHINE, MakerKeyPath}, " opened, \"mo\" left as it is");
  } else {
    // Any opening error leads here, not only a missing key; a failed create is only logged.
    const LONG created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, MakerKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, maker.receive(), nullptr);
    if (created == ERROR_SUCCESS) {
      Log("registry key created: ", LogKey{HKEY_LOCAL_MACHINE, MakerKeyPath});
      WriteString(HKEY_LOCAL_MACHINE, MakerKeyPath, maker.get(), ValueMo, "2", true);
    } else {
      Log("registry key ", LogKey{HKEY_LOCAL_MACHINE, MakerKeyPath}, " neither opened nor created: ",
          LogError{static_cast<DWORD>(created)});
    }
  }
  return allWritten;
}

}  // namespace nmb
