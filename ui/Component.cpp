/*
 * Implements Timer. Each timer takes a process-wide id from a counter that starts at 0x4E00 and
 * counts up. Restart keeps the platform timer on the owner's window in step with Enabled and
 * Interval. The form passes each WM_TIMER id to HandleTimerMessage, which forwards only its own id
 * to OnTimer.
 */
#include "ui/Component.h"

#include "ui/Form.h"

namespace nmb {
namespace ui {

namespace {
UINT_PTR NextTimerId() {
  static UINT_PTR next = 0x4E00;
  return next++;
}
}  // namespace

Timer::Timer(Form& owner) : Component(owner), id_(NextTimerId()) { Restart(); }

Timer::~Timer() {
  if (running_ && Owner().Handle()) KillTimer(Owner().Handle(), id_);
}

void Timer::SetInterval(UINT milliseconds) {
  interval_ = milliseconds;
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void Timer::Restart() {
  HWND window = Owner().Handle();
  // A timer is never created without a window or with a zero interval, so running_ stays false
  // until both exist; a timer built before its form has a window only starts on a later
  // SetInterval or SetEnabled.
  if (running_ && window) KillTimer(window, id_);
  running_ = false;
  if (enabled_ && interval_ > 0 && window) running_ = SetTimer(window, id_, interval_, nullptr) != 0;
}

bool Timer::HandleTimerMessage(UINT_PTR id) {
  if (id != id_) return false;
  if (enabled_ && OnTimer) OnTimer();
  return true;
}

}  // namespace ui
}  // namespace nmb
