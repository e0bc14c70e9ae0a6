// The stand-in "Messenger" service for tests: installed on construction
// (own process, automatic start so that a change to manual shows), started,
// and stopped and deleted on destruction.
#pragma once
#include <windows.h>

#include <string>

namespace nmbtest {

struct ServiceFacts {
  bool exists = false;
  DWORD state = 0;
  DWORD startType = 0;
  std::string displayName;
};

// Reads a service's state, start type and display name.
ServiceFacts QueryServiceFacts(const std::string& name);

// Stops (if needed) and deletes a service, waiting until it is gone.
void RemoveService(const std::string& name);

class StandInService {
 public:
  // `arguments` go to messengersvc.exe (see its header); `start` false
  // leaves it installed but stopped. The display name defaults to the name
  // followed by " stand-in" (display names must be unique too).
  StandInService(const std::string& arguments, const std::string& name = "Messenger", bool start = true,
                 const std::string& displayName = "");
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  bool ok() const { return ok_; }
  ServiceFacts Facts() const { return QueryServiceFacts(name_); }
  // Waits until the service reports `state`.
  bool WaitForState(DWORD state, DWORD timeoutMs = 15000) const;

 private:
  std::string name_;
  HANDLE quit_ = nullptr;
  bool ok_ = false;
};

}  // namespace nmbtest
