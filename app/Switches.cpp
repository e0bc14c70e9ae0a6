/*
 * Turns the command line into parameters and matches them against the switch table. ParameterSpans
 * is the one tokenizer. SplitCommandLine keeps only each span's unquoted text, while
 * MaskCommandLine also uses the spans' positions to rewrite only the non-switch parameters in the
 * raw line for the log.
 */
#include "app/Switches.h"

#include <utility>

#include "common/LogFormat.h"
#include "common/Text.h"

namespace nmb {

namespace {

// Where each parameter stands in the command line: blanks and control
// characters separate, double quotes group and are removed.
struct Span {
  // begin and end index the raw line, with end exclusive and quotes included; for a "b c"d the
  // second span covers "b c"d and its text is b cd.
  size_t begin;
  size_t end;
  std::string text;  // without its quotes
};

std::vector<Span> ParameterSpans(const std::string& commandLine) {
  std::vector<Span> spans;
  size_t i = 0;
  const size_t n = commandLine.size();
  for (;;) {
    while (i < n && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
    if (i >= n) break;
    Span span{i, i, std::string()};
    bool quoted = false;
    // A quote toggles grouping wherever it stands, so blanks inside quotes are kept and an
    // unclosed quote runs to the end of the line.
    for (; i < n && (quoted || static_cast<unsigned char>(commandLine[i]) > ' '); ++i) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        span.text += commandLine[i];
    }
    span.end = i;
    spans.push_back(span);
  }
  return spans;
}

bool IsTableSwitch(const std::string& parameter) {
  for (const char* name : SwitchNames)
    if (SwitchMatches(parameter, name)) return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> parameters;
  for (Span& span : ParameterSpans(commandLine)) parameters.push_back(std::move(span.text));
  return parameters;
}

std::string MaskCommandLine(const std::string& commandLine) {
  const std::vector<Span> spans = ParameterSpans(commandLine);
  std::vector<std::string> parameters;
  for (const Span& span : spans) parameters.push_back(span.text);
  if (!LogMasksParameters(parameters)) return commandLine;
  std::string masked;
  size_t copied = 0;
  // Starting at 1 keeps the program's path unmasked; the raw text between spans is copied as it
  // came, blanks included.
  for (size_t i = 1; i < spans.size(); ++i) {
    const Span& span = spans[i];
    if (IsTableSwitch(span.text)) continue;
    masked += commandLine.substr(copied, span.begin - copied);
    // Any quote inside the span wraps the whole masked text in one pair of quotes, so quotes that
    // stood mid-parameter end up at its ends.
    const bool quoted = commandLine.find('"', span.begin) < span.end;
    masked += quoted ? "\"" + MaskAddress(span.text) + "\"" : MaskAddress(span.text);
    copied = span.end;
  }
  return masked + commandLine.substr(copied);
}

bool SwitchMatches(const std::string& parameter, const std::string& name) {
  // A lone '-' or '/' compares an empty name, which matches no table name.
  return !parameter.empty() && (parameter[0] == '-' || parameter[0] == '/') &&
         EqualsIgnoreAsciiCase(parameter.substr(1), name);
}

bool FindSwitch(const std::vector<std::string>& parameters, const std::string& name) {
  for (size_t i = 1; i < parameters.size(); ++i)
    if (SwitchMatches(parameters[i], name)) return true;
  return false;
}

std::vector<size_t> IgnoredParameters(const std::vector<std::string>& parameters) {
  // The sendmail row takes parameter 2 as its address, switch or not, but
  // only when there are exactly two.
  const bool addressTaken = parameters.size() == 3 && FindSwitch(parameters, SwitchNames[7]);
  std::vector<size_t> ignored;
  for (size_t i = 1; i < parameters.size(); ++i)
    if (!IsTableSwitch(parameters[i]) && !(addressTaken && i == 2)) ignored.push_back(i);
  return ignored;
}

bool LogMasksParameters(const std::vector<std::string>& parameters) { return FindSwitch(parameters, SwitchNames[7]); }

}  // namespace nmb
