/*
 * Test helpers for Windows services. QueryServiceFacts reads a service's state, start type and
 * display name through the service control manager. RemoveService signals a shared named event,
 * then stops and deletes the service. StandInService installs messengersvc.exe under a given name
 * and removes it again on destruction. Each call opens its own manager handle through Scm, so no
 * handle is kept between calls.
 */
#include "support/MessengerSupport.h"

#include "support/TestSupport.h"

namespace nmbtest {
namespace {

// Opens the service control manager with full access and closes it on scope exit; a null manager
// makes the callers treat the service as absent.
struct Scm {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ~Scm() {
    if (manager) CloseServiceHandle(manager);
  }
};

}  // namespace

ServiceFacts QueryServiceFacts(const std::string& name) {
  ServiceFacts facts;
  Scm scm;
  SC_HANDLE service = scm.manager ? OpenServiceA(scm.manager, name.c_str(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG)
                                  : nullptr;
  if (!service) return facts;
  facts.exists = true;
  SERVICE_STATUS status = {};
  if (QueryServiceStatus(service, &status)) facts.state = status.dwCurrentState;
  DWORD needed = 0;
  // This first call only reports the buffer size needed; when that size is zero, the start type
  // and display name keep their defaults.
  QueryServiceConfigA(service, nullptr, 0, &needed);
  std::string buffer(needed + 16, '\0');
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(&buffer[0]);
  if (needed && QueryServiceConfigA(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
    facts.startType = config->dwStartType;
    facts.displayName = config->lpDisplayName ? config->lpDisplayName : "";
  }
  CloseServiceHandle(service);
  return facts;
}

void RemoveService(const std::string& name) {
  Scm scm;
  SC_HANDLE service = scm.manager ? OpenServiceA(scm.manager, name.c_str(), SERVICE_ALL_ACCESS) : nullptr;
  if (!service) return;
  // A stand-in left running (even one that refuses the stop control) quits
  // on this event.
  HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, "NMBMessengerStandInQuit");
  SetEvent(quit);
  SERVICE_STATUS status = {};
  auto stopped = [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; };
  // A process that quits on the event counts as stopped; only if it is still running after 5 s is
  // the stop control sent.
  if (!WaitFor(stopped, 5000)) {
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    WaitFor(stopped, 15000);
  }
  DeleteService(service);
  CloseServiceHandle(service);
  // Deletion completes only once every handle to the service is closed, so absence is polled for
  // rather than assumed.
  EXPECT_TRUE(WaitFor([&] { return !QueryServiceFacts(name).exists; }, 15000)) << name << " not removed";
  // The event is manual-reset and the owning StandInService holds its own handle to it, so without
  // this reset the signal would persist into the next service created under the same event name.
  ResetEvent(quit);
  CloseHandle(quit);
}

StandInService::StandInService(const std::string& arguments, const std::string& name, bool start,
                               const std::string& displayName)
    : name_(name) {
  RemoveService(name_);
  // Created after RemoveService, so it starts unsignalled; holding the handle keeps the named
  // event in existence for this object's lifetime.
  quit_ = CreateEventA(nullptr, TRUE, FALSE, "NMBMessengerStandInQuit");
  Scm scm;
  const std::string command = "\"" + BinDir() + "messengersvc.exe\" --name " + name_ + " " + arguments;
  const std::string display = displayName.empty() ? name_ + " stand-in" : displayName;
  SC_HANDLE service = CreateServiceA(scm.manager, name_.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!service) {
    ADD_FAILURE() << "CreateServiceA " << name_ << ": error " << GetLastError();
    return;
  }
  ok_ = true;
  if (start) {
    ok_ = StartServiceA(service, 0, nullptr) != FALSE;
    EXPECT_TRUE(ok_) << "StartServiceA: error " << GetLastError();
  }
  CloseServiceHandle(service);
  if (ok_ && start) {
    ok_ = WaitForState(SERVICE_RUNNING);
    EXPECT_TRUE(ok_) << name_ << " did not start";
  }
}

StandInService::~StandInService() {
  RemoveService(name_);
  CloseHandle(quit_);
}

bool StandInService::WaitForState(DWORD state, DWORD timeoutMs) const {
  return WaitFor([&] { return QueryServiceFacts(name_).state == state; }, timeoutMs);
}

}  // namespace nmbtest
