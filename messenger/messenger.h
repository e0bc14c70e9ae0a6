// Service routines: is a service running, and stop it and set it to manual
// start.
#pragma once
#include <windows.h>

#include <string>

namespace nmb {

// Longest the stop routine waits for a stop-pending service before it
// reconfigures it anyway; a service that never settles must not keep the
// program (and its wait form) up forever.
constexpr DWORD DefaultStopWaitBoundMs = 60000;

// Shortest pause between two status queries of a stop-pending service: a
// wait hint of 0 (or a few ms) must not turn the wait into a busy loop.
constexpr DWORD MinStopPauseMs = 100;

// True only when the service could be opened with stop and query rights,
// queried, and is in any state but stopped. An empty machine name means this
// computer.
bool IsServiceRunning(const std::string& machineName, const std::string& serviceName);

// Sends the stop control, waits while the service's check point does not go
// down (at most `waitBoundMs` in all; each pause the service's wait hint,
// at least MinStopPauseMs, dispatching this thread's messages meanwhile so
// its windows keep answering), then sets the start type to manual
// and the display name to "Messenger". A failed reconfiguration shows its
// error number in a plain box. True when the last status received says
// stopped.
bool StopServiceAndSetManual(const std::string& machineName, const std::string& serviceName,
                             DWORD waitBoundMs = DefaultStopWaitBoundMs);

}  // namespace nmb
