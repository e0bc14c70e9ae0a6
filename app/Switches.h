// Command-line parameters and switch matching.
#pragma once
#include <string>
#include <vector>

namespace nmb {

// Splits a command line: blanks and control characters separate, double
// quotes group and are removed. Element 0 is the program's path.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// True when the parameter is '-' or '/' followed by exactly the switch name,
// ignoring the case of A to Z.
bool SwitchMatches(const std::string& parameter, const std::string& name);

// Looks at parameters 1..N only.
bool FindSwitch(const std::vector<std::string>& parameters, const std::string& name);

}  // namespace nmb
