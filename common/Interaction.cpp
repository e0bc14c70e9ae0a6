#include "common/Interaction.h"

#include "common/Log.h"

namespace nmb {

bool WindowStationVisible() {
  // Asked at each use, not once: a station is the process's for its life,
  // and a question is rare enough that two calls cost nothing.
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
    if (LogEnabled()) Log("window station flags not read, taken as visible: ", LogError{GetLastError()});
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool MayShowWindow(const char* what) {
  if (WindowStationVisible()) return true;
  Log(what, " not shown: the window station is not visible, nobody could see or answer it");
  return false;
}

}  // namespace nmb
