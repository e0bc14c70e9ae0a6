// Whether this process runs with administrator rights. The product's setup
// and uninstaller run elevated, and so does every helper they start, while
// the user's key, environment, temporary folder and Start menu stay
// writable by every program of the user: what an elevated run loads, starts
// or deletes must not be chosen there.
#pragma once

namespace nmb {

// The token's own answer (TokenElevation), asked once.
bool RunsElevated();

// For tests in one process: answer `elevated` instead of the token, until
// cleared. No caller outside the test programs, so nothing a user can set
// reaches it.
void SetElevationForTest(bool elevated);
void ClearElevationForTest();

}  // namespace nmb
