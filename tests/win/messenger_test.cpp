// The service routines against the stand-in service, run in this process.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "messenger/messenger.h"
#include "support/MessengerSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char TestServiceName[] = "NMBTestMessenger";

// Answers the first plain box titled "Nim-Brel" with OK and keeps its text.
class BoxAnswerer {
 public:
  // The thread starts in the initializer list, which works only because thread_ is declared after
  // stop_ and text_, so both exist before Run can touch them.
  BoxAnswerer() : thread_([this] { Run(); }) {}
  ~BoxAnswerer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Ends the watch and joins before reading text_, so the read cannot race the thread. If no box
  // was found by then, the result is empty, which is how the tests check that no box appeared.
  std::string text() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return text_;
  }

 private:
  void Run() {
    while (!stop_) {
      // Searches every top-level window by class and title, so a matching box from another process
      // would be answered too.
      HWND box = FindWindowA("#32770", "Nim-Brel");
      if (box) {
        char buffer[256] = {};
        GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);
        text_ = buffer;
        // Posting lets the thread return without waiting on the box's owner. After one box the
        // thread ends, so any later box goes unanswered.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
  }
  std::atomic<bool> stop_{false};
  std::string text_;
  std::thread thread_;
};

}  // namespace

TEST(IsServiceRunning, FalseForMissingOrStoppedServices) {
  // Removing it first makes this check cover a service that does not exist at all.
  RemoveService(TestServiceName);
  EXPECT_FALSE(nmb::IsServiceRunning("", TestServiceName));
  // The service now exists but is not running, so the second false comes from its state, not its
  // absence.
  StandInService stopped("", TestServiceName, false);
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(nmb::IsServiceRunning("", TestServiceName));
  // An unknown machine cannot be reached.
  EXPECT_FALSE(nmb::IsServiceRunning("\\\\no-such-machine.invalid", TestServiceName));
}

TEST(IsServiceRunning, TrueWhileRunning) {
  StandInService service("", TestServiceName);
  ASSERT_TRUE(service.ok());
  EXPECT_TRUE(nmb::IsServiceRunning("", TestServiceName));
}

TEST(StopServiceAndSetManual, WellBehavedServiceStopsAndIsReconfigured) {
  // The display name given here differs from "Messenger", so the last check shows that the routine
  // renamed it.
  StandInService service("--mode stop --stop-ms 400 --hint 150", TestServiceName, true, "Old Name");
  ASSERT_TRUE(service.ok());
  BoxAnswerer box;
  EXPECT_TRUE(nmb::StopServiceAndSetManual("", TestServiceName));
  EXPECT_EQ(box.text(), "");
  const ServiceFacts facts = service.Facts();
  EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_DEMAND_START));
  // The fixed display name, whatever the service is called.
  EXPECT_EQ(facts.displayName, "Messenger");
}

TEST(StopServiceAndSetManual, EqualCheckPointKeepsWaiting) {
  // The check point stays at 1 for about six passes of a 100 ms hint.
  StandInService service("--mode equal --hint 100 --stop-ms 600", TestServiceName);
  ASSERT_TRUE(service.ok());
  // An unchanged check point must not end the wait, so the call lasts until the stop completes and
  // returns true.
  EXPECT_TRUE(nmb::StopServiceAndSetManual("", TestServiceName));
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST(StopServiceAndSetManual, FallingCheckPointEndsTheWaitButStillReconfigures) {
  // A 5000 ms stop with a 400 ms hint would keep a waiter busy well past the 4000 ms limit checked
  // below, so passing shows the falling check point ended the wait.
  StandInService service("--mode down --hint 400 --stop-ms 5000", TestServiceName);
  ASSERT_TRUE(service.ok());
  const DWORD start = GetTickCount();
  EXPECT_FALSE(nmb::StopServiceAndSetManual("", TestServiceName));
  // Left after the first pass, long before the service would stop.
  EXPECT_LT(GetTickCount() - start, 4000u);
  const ServiceFacts facts = service.Facts();
  // The service is still stopping, yet the start type changed: reconfiguration does not depend on
  // the stop finishing.
  EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_STOP_PENDING));
  EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST(StopServiceAndSetManual, OverallBoundEndsAServiceThatNeverStops) {
  StandInService service("--mode never --hint 100", TestServiceName);
  ASSERT_TRUE(service.ok());
  const DWORD start = GetTickCount();
  // 700 is the overall bound in milliseconds. The 600 ms floor below allows for the coarse tick
  // count, and the DWORD subtraction stays correct across a tick count wraparound.
  EXPECT_FALSE(nmb::StopServiceAndSetManual("", TestServiceName, 700));
  const DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 600u);
  EXPECT_LT(took, 10000u);
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST(StopServiceAndSetManual, HugeWaitHintIsCutToTheBound) {
  // 4000000000 ms, about 46 days, still fits in a DWORD; only cutting it to the 500 ms bound keeps
  // the call under the 10 s limit.
  StandInService service("--mode never --hint 4000000000", TestServiceName);
  ASSERT_TRUE(service.ok());
  const DWORD start = GetTickCount();
  EXPECT_FALSE(nmb::StopServiceAndSetManual("", TestServiceName, 500));
  EXPECT_LT(GetTickCount() - start, 10000u);
}

TEST(StopServiceAndSetManual, RefusedStopLeavesTheServiceUntouched) {
  StandInService service("--mode nostop", TestServiceName);
  ASSERT_TRUE(service.ok());
  BoxAnswerer box;
  // When the service refuses to stop, the routine does no reconfiguration, so the state, start
  // type and display name all stay as they were created.
  EXPECT_FALSE(nmb::StopServiceAndSetManual("", TestServiceName));
  EXPECT_EQ(box.text(), "");
  const ServiceFacts facts = service.Facts();
  EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(facts.displayName, "NMBTestMessenger stand-in");
}

TEST(StopServiceAndSetManual, MissingServiceGivesFalseAndNoBox) {
  RemoveService(TestServiceName);
  BoxAnswerer box;
  EXPECT_FALSE(nmb::StopServiceAndSetManual("", TestServiceName));
  EXPECT_EQ(box.text(), "");
}

TEST(StopServiceAndSetManual, FailedReconfigurationShowsTheBareErrorNumber) {
  // Another service already carries the display name "Messenger", so the
  // rename is refused.
  StandInService holder("", "NMBTestNameHolder", false, "Messenger");
  // The holder is created first so the name is already taken when the rename is tried.
  StandInService service("--mode stop --stop-ms 200 --hint 100", TestServiceName);
  ASSERT_TRUE(holder.ok() && service.ok());
  BoxAnswerer box;
  // The result still reports the successful stop; only the box tells of the failed change.
  EXPECT_TRUE(nmb::StopServiceAndSetManual("", TestServiceName));
  EXPECT_EQ(box.text(), "1078");  // ERROR_DUPLICATE_SERVICE_NAME
  // The start type stays automatic as well, so the start type and the name change together or not
  // at all.
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_AUTO_START));
}
