// Whether anyone can see this run's windows. Uninstalls also run where
// nobody watches: a service or a deployment agent starts them on a window
// station that is not visible, where a question waits for ever and an
// error box blocks the run. Every dialog, form and message box asks here
// first.
#pragma once
#include <windows.h>

namespace nmb {

// False when the process's window station says it is not visible
// (WSF_VISIBLE clear). A station whose flags cannot be read counts as
// visible: the run then behaves as it always has.
bool WindowStationVisible();

// The check at each place that would show a window, made before any
// window (the hidden owner included) is created: true when it may be
// shown; otherwise logs that `what` is not shown and why.
bool MayShowWindow(const char* what);

// The system's own boxes ("There is no disk in the drive", a library that
// cannot be loaded) wait for a person just as ours would: from here on
// such failures come back as errors to the caller. Adds the two flags to
// the process's error mode and never takes any flag off.
void SuppressSystemErrorBoxes();

}  // namespace nmb
