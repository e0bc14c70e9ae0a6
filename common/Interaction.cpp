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

void SuppressSystemErrorBoxes() {
  const UINT flags = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  // The mode as it was comes back from the first call only (the system's
  // GetErrorMode is newer than some systems this runs on).
  const UINT before = SetErrorMode(flags);
  SetErrorMode(before | flags);
}

}  // namespace nmb
