#include "app/BatchScripts.h"

#include <vector>

#include "common/Text.h"

namespace nmb {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The three lines that stand before a loop's `if exist ... goto`: count the
// pass, leave the loop once the bound is reached, and pause while the
// target is still there. The pause program goes by its full path: cmd
// would run a ping.bat or ping.exe of the current folder first.
std::vector<std::string> PassGuard(const std::string& counter, int bound, const std::string& target,
                                   const std::string& exitLabel, const std::string& ping) {
  return {
      "set /a " + counter + "+=1",
      "if %" + counter + "% GEQ " + std::to_string(bound) + " goto " + exitLabel,
      "if exist \"" + target + "\" \"" + ping + "\" -n 2 127.0.0.1 >nul",
  };
}

// `deleteScript` is the line that deletes the script's file: cmd reads a
// script line by line as it runs it, so nothing after that line runs once
// the file is gone.
std::string Script(const std::string& startLabel, const std::vector<std::string>& targetCommands,
                   const std::string& target, int targetPasses, const std::string& bat,
                   const std::string& deleteScript, const std::string& systemFolder) {
  const std::string ping = DoublePercent(systemFolder) + "\\ping.exe";
  std::vector<std::string> lines = {"@echo off", "set nmbTargetPass=0", "set nmbScriptPass=0", ":" + startLabel};
  lines.insert(lines.end(), targetCommands.begin(), targetCommands.end());
  for (const std::string& line : PassGuard("nmbTargetPass", targetPasses, target, "deleteBAT", ping))
    lines.push_back(line);
  lines.push_back("if exist \"" + target + "\" goto " + startLabel);
  lines.push_back(":deleteBAT");
  lines.push_back(deleteScript);
  for (const std::string& line : PassGuard("nmbScriptPass", ScriptFilePasses, bat, "end", ping)) lines.push_back(line);
  lines.push_back("if exist \"" + bat + "\" goto deleteBAT");
  lines.push_back(":end");
  lines.push_back("");
  return Lines(lines);
}

}  // namespace

std::string DoublePercent(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string ParentFolderOf(const std::string& path) {
  const size_t last = LastPathSeparator(path);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string SelfDeleteScriptPath(const std::string& exePath) {
  const size_t dot = exePath.find_last_of('.');
  const size_t separator = LastPathSeparator(exePath);
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return (hasExtension ? exePath.substr(0, dot) : exePath) + ".bat";
}

std::string SelfDeleteScriptText(const std::string& exePath, const std::string& batPath,
                                 const std::string& systemFolder) {
  const std::string exe = DoublePercent(exePath);
  const std::string bat = DoublePercent(batPath);
  return Script("deleteEXE", {"del \"" + exe + "\""}, exe, ExecutablePasses, bat, "del \"" + bat + "\"",
                systemFolder);
}

std::string FolderRemovalScriptText(const std::string& folder, const std::string& productEntry,
                                    const std::string& batPath, const std::string& systemFolder,
                                    const std::string& scriptFolder) {
  const std::string dir = DoublePercent(folder);
  std::vector<std::string> commands;
  // The uninstaller only empties the product's folder: the helper is still
  // inside it then. rd without switches takes it once it is empty, never
  // its content, so the parent can go too.
  if (!productEntry.empty()) commands.push_back("rd \"" + DoublePercent(folder + productEntry) + "\"");
  commands.push_back("rd \"" + dir + "\"");
  const std::string bat = DoublePercent(batPath);
  // The script's own folder goes on the same line as its file: the next
  // line is never read.
  std::string deleteScript = "del \"" + bat + "\"";
  if (!scriptFolder.empty()) deleteScript += " & rd \"" + DoublePercent(scriptFolder) + "\"";
  return Script("removeDIR", commands, dir + "\\nul", FolderPasses, bat, deleteScript, systemFolder);
}

}  // namespace nmb
