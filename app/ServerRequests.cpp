#include "app/ServerRequests.h"

#include <windows.h>
#include <shellapi.h>

#include "app/DispatchUrl.h"
#include "common/Application.h"
#include "common/Log.h"
#include "common/LogFormat.h"
#include "common/Text.h"
#include "common/WideText.h"
#include "net/InetDownloads.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"

namespace nmb {

namespace {

constexpr const char kProductCode[] = "42150";

std::string RequestUrl(const std::string& operationCode, const std::string& address) {
  // Base first, then the suffix: the registry is read in the order of the URL.
  const std::string base = BuildDispatchURL(ResellerCode, ProductKeyPath, kProductCode);
  return base + RequestSuffix(operationCode, address);
}

// The address as the log shows it, in the code page the address came in.
std::string MaskedAddress(const std::string& address) {
  return Narrow(Widen(MaskAddress(Narrow(Widen(address), CP_UTF8)), CP_UTF8));
}

}  // namespace

std::string BuildDispatchURL(int32_t resellerCode, const std::string& productKey, const std::string& productCode) {
  DispatchValues values;
  values.disp = GetRegistryString(HKEY_CURRENT_USER, MakerKeyPath, ValueDispatchBase);
  values.cd = GetRegistryString(HKEY_CURRENT_USER, productKey, ValueCd);
  values.dcc = GetRegistryString(HKEY_CURRENT_USER, productKey, ValueDcc);
  values.drc = GetRegistryString(HKEY_CURRENT_USER, productKey, ValueDrc);
  values.mo = GetRegistryString(HKEY_LOCAL_MACHINE, MakerKeyPath, ValueMo);
  values.sid = GetRegistryString(HKEY_CURRENT_USER, productKey, ValueSid);
  return ComposeDispatchURL(resellerCode, productCode, values);
}

std::string RequestSuffix(const std::string& operationCode, const std::string& address) {
  return ComposeRequestSuffix(operationCode, address, GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueLanguage));
}

void OpenDispatchPage(int operationCode) {
  const std::string url = RequestUrl(DecimalText(operationCode), std::string());
  EnsureComInitialized();
  const HINSTANCE opened = ShellExecuteA(ApplicationWindow(), "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // The shell answers a number above 32 when it opened the page, an error
  // number otherwise.
  const auto result = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(opened));
  if (result > 32) {
    Log("page opened: ", LogAnsi(url));
  } else {
    Log("page not opened: ", LogAnsi(url), ": ", LogError{result});
  }
}

void SendMailAddress(const std::string& address) {
  const std::string base = BuildDispatchURL(ResellerCode, ProductKeyPath, kProductCode);
  const std::string language = GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueLanguage);
  const std::string url = base + ComposeRequestSuffix("21", address, language);
  // The address is personal: the log shows it masked, alone and in the URL.
  if (LogEnabled()) {
    const std::string masked = MaskedAddress(address);
    Log("sendmail address: ", LogAnsi(masked));
    Log("request sent: GET ", LogAnsi(base + ComposeRequestSuffix("21", masked, language)));
  }
  bool timedOut = false;
  const std::string answer = RunDownload(url, std::string(), false, TDownloadCallback(), timedOut, true);
  Log("request outcome: ", answer.size(), " bytes of answer, timed out: ", timedOut);
}

}  // namespace nmb
