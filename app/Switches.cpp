#include "app/Switches.h"

#include "common/Text.h"

namespace nmb {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> parameters;
  size_t i = 0;
  const size_t n = commandLine.size();
  for (;;) {
    while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= n) break;
    std::string parameter;
    bool quoted = false;
    for (; i < n && (quoted || static_cast<unsigned char>(commandLine[i]) > ' '); ++i) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        parameter += commandLine[i];
    }
    parameters.push_back(parameter);
  }
  return parameters;
}

bool SwitchMatches(const std::string& parameter, const std::string& name) {
  return !parameter.empty() && (parameter[0] == '-' || parameter[0] == '/') &&
         EqualsIgnoreAsciiCase(parameter.substr(1), name);
}

bool FindSwitch(const std::vector<std::string>& parameters, const std::string& name) {
  for (size_t i = 1; i < parameters.size(); ++i)
    if (SwitchMatches(parameters[i], name)) return true;
  return false;
}

}  // namespace nmb
