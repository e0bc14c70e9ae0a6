// Text of the batch scripts, without the file system.
#pragma once
#include <string>

namespace nmb {

// Every loop of a script pauses about a second between passes and gives up
// after this many passes, so a target that never goes leaves no interpreter
// spinning for ever.
constexpr int ExecutablePasses = 60;   // about a minute for the exe to end
constexpr int FolderPasses = 3600;     // about an hour for the folder to empty
constexpr int ScriptFilePasses = 3;    // the script's own file

// Doubles every '%', so cmd reads the path back exactly as given instead of
// expanding parts of it as variables.
std::string DoublePercent(const std::string& path);

// The folder part of a path: everything up to and including the last
// backslash or colon; empty when there is neither.
std::string ParentFolderOf(const std::string& path);

// The path with its extension replaced by ".bat" (appended when it has none).
std::string SelfDeleteScriptPath(const std::string& exePath);

// The complete file contents, CR LF after every line. `systemFolder` is
// the system's own folder (without a trailing backslash), where the pause
// program is started from: never a variable of the environment, which an
// elevated run may have inherited from the user.
std::string SelfDeleteScriptText(const std::string& exePath, const std::string& batPath,
                                 const std::string& systemFolder);
// `productEntry` is the name, as found on disk, of the one entry that let
// `folder` qualify; each pass tries to remove it before `folder`. Empty
// when the folder held nothing visible. `scriptFolder`, when given, is a
// folder of the script's own that it removes together with its file.
std::string FolderRemovalScriptText(const std::string& folder, const std::string& productEntry,
                                    const std::string& batPath, const std::string& systemFolder,
                                    const std::string& scriptFolder = std::string());

}  // namespace nmb
