/*
 * Answers whether the process runs elevated: a test override, read on every call, wins; otherwise
 * the token's TokenElevation is asked once and cached.
 */
#include "common/Elevation.h"

#include <windows.h>

#include "common/WinHandles.h"

namespace nmb {
namespace {

enum class Override { None, Elevated, NotElevated };
Override TestOverride = Override::None;

bool TokenSaysElevated() {
  UniqueHandleKernel token;
  // A token that cannot be opened or queried counts as not elevated, and that answer is cached
  // too.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

}  // namespace

bool RunsElevated() {
  if (TestOverride != Override::None) return TestOverride == Override::Elevated;
  static const bool elevated = TokenSaysElevated();
  return elevated;
}

void SetElevationForTest(bool elevated) { TestOverride = elevated ? Override::Elevated : Override::NotElevated; }

void ClearElevationForTest() { TestOverride = Override::None; }

}  // namespace nmb
