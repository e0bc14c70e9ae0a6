#include "app/ServerRequests.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>

#include <memory>

#include "app/DispatchUrl.h"
#include "common/Application.h"
#include "common/Elevation.h"
#include "common/Log.h"
#include "common/LogFormat.h"
#include "common/Text.h"
#include "common/WideText.h"
#include "common/WinHandles.h"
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

// How long the desktop's shell may take to take a page over.
constexpr DWORD DesktopShellWaitMs = 10000;

// The desktop's shell process (its own ShellExecute, reached through the
// desktop window's view): whatever it starts runs with the rights of the
// desktop's user, not with this process's.
HRESULT ShellExecuteOnDesktop(const std::wstring& url) {
  UniqueCom<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                reinterpret_cast<void**>(windows.receive()));
  if (FAILED(hr)) return hr;
  VARIANT none;
  VariantInit(&none);
  long desktopWindow = 0;
  UniqueCom<IDispatch> desktop;
  hr = windows.get()->FindWindowSW(&none, &none, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH, desktop.receive());
  if (hr != S_OK || !desktop) return FAILED(hr) ? hr : E_FAIL;
  UniqueCom<IServiceProvider> services;
  if (FAILED(hr = desktop.get()->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(services.receive()))))
    return hr;
  UniqueCom<IShellBrowser> browser;
  if (FAILED(hr = services.get()->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                               reinterpret_cast<void**>(browser.receive()))))
    return hr;
  UniqueCom<IShellView> view;
  if (FAILED(hr = browser.get()->QueryActiveShellView(view.receive()))) return hr;
  UniqueCom<IDispatch> background;
  if (FAILED(hr = view.get()->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                            reinterpret_cast<void**>(background.receive()))))
    return hr;
  UniqueCom<IShellFolderViewDual> folderView;
  if (FAILED(hr = background.get()->QueryInterface(IID_IShellFolderViewDual,
                                                   reinterpret_cast<void**>(folderView.receive()))))
    return hr;
  UniqueCom<IDispatch> application;
  if (FAILED(hr = folderView.get()->get_Application(application.receive()))) return hr;
  UniqueCom<IShellDispatch2> shell;
  if (FAILED(hr = application.get()->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(shell.receive()))))
    return hr;
  BSTR file = SysAllocString(url.c_str());
  VARIANT arguments, folder, verb, show;
  VariantInit(&arguments);
  VariantInit(&folder);
  VariantInit(&verb);
  VariantInit(&show);
  verb.vt = VT_BSTR;
  verb.bstrVal = SysAllocString(L"open");
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  hr = file && verb.bstrVal ? shell.get()->ShellExecute(file, arguments, folder, verb, show) : E_OUTOFMEMORY;
  SysFreeString(file);
  VariantClear(&verb);
  return hr;
}

// The call crosses into another process that may not answer: it runs on a
// thread of its own, waited for at most DesktopShellWaitMs. The thread's
// data stays with it when the wait gives up.
struct DesktopOpen {
  std::wstring url;
  HRESULT result = E_PENDING;
};

DWORD WINAPI RunDesktopOpen(void* parameter) {
  std::unique_ptr<std::shared_ptr<DesktopOpen>> held(static_cast<std::shared_ptr<DesktopOpen>*>(parameter));
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  (*held)->result = ShellExecuteOnDesktop((*held)->url);
  if (SUCCEEDED(entered)) CoUninitialize();
  return 0;
}

enum class DesktopOutcome { Opened, Failed, NoAnswer };

DesktopOutcome OpenOnDesktop(const std::string& url, HRESULT* failure) {
  auto open = std::make_shared<DesktopOpen>();
  open->url = Widen(url);
  auto* parameter = new std::shared_ptr<DesktopOpen>(open);
  UniqueHandleKernel thread(CreateThread(nullptr, 0, RunDesktopOpen, parameter, 0, nullptr));
  if (!thread) {
    delete parameter;
    *failure = HRESULT_FROM_WIN32(GetLastError());
    return DesktopOutcome::Failed;
  }
  if (WaitForSingleObject(thread.get(), DesktopShellWaitMs) != WAIT_OBJECT_0) return DesktopOutcome::NoAnswer;
  *failure = open->result;
  return SUCCEEDED(open->result) ? DesktopOutcome::Opened : DesktopOutcome::Failed;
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
  // An elevated run must not start the user's browser with its rights: web
  // content would run as administrator. The desktop's shell opens it.
  if (RunsElevated()) {
    HRESULT failure = S_OK;
    switch (OpenOnDesktop(url, &failure)) {
      case DesktopOutcome::Opened:
        Log("page opened by the desktop's shell: ", LogAnsi(url));
        return;
      case DesktopOutcome::NoAnswer:
        // It may still open it; opening it here too would open it twice.
        Log("page not opened: the desktop's shell did not answer within ", DesktopShellWaitMs, " ms: ",
            LogAnsi(url));
        return;
      case DesktopOutcome::Failed:
        Log("page not opened by the desktop's shell (", LogError{static_cast<DWORD>(failure)},
            "), opened by this process instead");
        break;
    }
  }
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
