#include "messenger/messenger.h"

#include "common/Application.h"
#include "common/Text.h"
#include "common/WinHandles.h"

namespace nmb {
namespace {

const char* MachineOrNull(const std::string& machineName) {
  return machineName.empty() ? nullptr : machineName.c_str();
}

void ShowErrorNumber(DWORD error) {
  const std::string text = std::to_string(static_cast<unsigned long>(error));
  MessageBoxA(ApplicationWindow(), text.c_str(), ApplicationTitleA(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

// Waits while the service is stop-pending and its check point does not go
// down. Leaves `status` holding the last status received.
void WaitWhileStopping(SC_HANDLE service, SERVICE_STATUS& status, DWORD boundMs) {
  const DWORD start = GetTickCount();
  while (status.dwCurrentState != SERVICE_STOPPED) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= boundMs) return;
    const DWORD checkPoint = status.dwCheckPoint;
    // The whole hint, never less than the shortest pause and never past the
    // overall bound.
    const DWORD remaining = boundMs - elapsed;
    const DWORD pause = status.dwWaitHint > MinStopPauseMs ? status.dwWaitHint : MinStopPauseMs;
    WaitDispatchingMessages(pause < remaining ? pause : remaining);
    if (!QueryServiceStatus(service, &status)) return;
    if (status.dwCheckPoint < checkPoint) return;
  }
}

}  // namespace

bool IsServiceRunning(const std::string& machineName, const std::string& serviceName) {
  UniqueServiceHandle manager(OpenSCManagerA(MachineOrNull(machineName), nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  UniqueServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) return false;
  SERVICE_STATUS status = {};
  return QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED;
}

bool StopServiceAndSetManual(const std::string& machineName, const std::string& serviceName, DWORD waitBoundMs) {
  SERVICE_STATUS status = {};
  {
    UniqueServiceHandle manager(OpenSCManagerA(MachineOrNull(machineName), nullptr, SC_MANAGER_CONNECT));
    if (!manager) return false;
    UniqueServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(),
                                             SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG));
    if (!service) return false;
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
      // What the platform leaves in the record after a refusal is not
      // reliable everywhere, so ask for the status instead of trusting it.
      status = SERVICE_STATUS{};
      QueryServiceStatus(service.get(), &status);
    } else if (QueryServiceStatus(service.get(), &status)) {
      WaitWhileStopping(service.get(), status, waitBoundMs);
      if (!ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, "Messenger")) {
        ShowErrorNumber(GetLastError());
      }
    }
  }
  return status.dwCurrentState == SERVICE_STOPPED;
}

}  // namespace nmb
