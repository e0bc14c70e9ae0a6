#include "app/ServerRequests.h"

#include <windows.h>
#include <shellapi.h>

#include "app/DispatchUrl.h"
#include "common/Application.h"
#include "common/Text.h"
#include "net/InetDownloads.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"

namespace nmb {

namespace {

constexpr const char kProductCode[] = "42150";

std::string RequestUrl(const std::string& operationCode, const std::string& address) {
  return BuildDispatchURL(ResellerCode, ProductKeyPath, kProductCode) + RequestSuffix(operationCode, address);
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
  ShellExecuteA(ApplicationWindow(), "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void SendMailAddress(const std::string& address) {
  bool timedOut = false;
  RunDownload(RequestUrl("21", address), std::string(), false, TDownloadCallback(), timedOut, true);
}

}  // namespace nmb
