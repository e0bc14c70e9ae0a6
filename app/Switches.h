// Command-line parameters and switch matching.
#pragma once
#include <string>
#include <vector>

namespace nmb {

// The switch table's names, in the order its rows run.
constexpr const char* SwitchNames[9] = {"install",  "successful",    "fullprodupd", "closeapp", "remove",
                                        "runapp",   "stopmessenger", "sendmail",    "delete"};

// Splits a command line: blanks and control characters separate, double
// quotes group and are removed. Element 0 is the program's path.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// True when the parameter is '-' or '/' followed by exactly the switch name,
// ignoring the case of A to Z.
bool SwitchMatches(const std::string& parameter, const std::string& name);

// Looks at parameters 1..N only.
bool FindSwitch(const std::vector<std::string>& parameters, const std::string& name);

// The positions (1..N) of the parameters that run nothing: they match no
// switch of the table and are not the address sendmail sends.
std::vector<size_t> IgnoredParameters(const std::vector<std::string>& parameters);

// True when the log masks every parameter that is no switch: whenever the
// sendmail switch is present, wherever the address stands.
bool LogMasksParameters(const std::vector<std::string>& parameters);

// The command line as the diagnostic log shows it: unchanged, except that
// when the sendmail switch is present every parameter after the program's
// path that is no switch of the table (the address, wherever it stands)
// is masked like an address, inside its quotes if it had any. Blanks and
// quotes stay as they came.
std::string MaskCommandLine(const std::string& commandLine);

}  // namespace nmb
