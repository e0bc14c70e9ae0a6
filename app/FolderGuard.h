// Which folders the program may delete: the one decision every deletion
// goes through. Plain C++; what the system knows of a path comes in through
// PathResolver. Paths are UTF-8 (the system's UTF-16 names, converted).
#pragma once
#include <string>
#include <vector>

namespace nmb {

// The rule that refused a folder.
enum class GuardRule {
  Allowed,
  NotAFullPath,         // empty, relative, a device or long-path prefix
  ReservedCharacter,    // wildcards, quotes, < > |
  DotOrEmptyPart,       // ".", "..", an empty part or a stream name
  Root,                 // a drive or share root
  AdministrativeShare,  // a share name ending in '$'
  NetworkPath,          // a tree deletion on a share or a network drive
  FinalPathUnknown,     // the system cannot say what the path leads to
  SystemFolder,         // is or holds a known folder of the system or a profile
  WindowsFolder,        // is, holds or lies inside the Windows folder
  KeptFolder,           // this program's folder or the install folder, from above or within
};

struct GuardRefusal {
  GuardRule rule = GuardRule::Allowed;
  std::string folder;     // the guarded folder, in the form that matched
  std::string finalPath;  // when allowed: the final path the decision was made on
};

// What a rule protects, in words, for the diagnostic log.
const char* GuardRuleText(GuardRule rule);

// Forward slashes as backslashes, no trailing backslash (a drive root
// becomes "C:").
// Nothing else: no case folding, no resolving.
std::string BackslashedWithoutTrailing(std::string path);

// `path` is a full path as the system resolved it. Refused: empty, relative,
// device or long-path prefixes, wildcards, "." or ".." parts, a drive or
// share root, an administrative share (a share name ending in '$'), and any
// folder that is or contains one of `protectedFolders`. `refusal`, when
// given, receives the rule that decided.
bool IsDeletableFolder(const std::string& path, const std::vector<std::string>& protectedFolders,
                       GuardRefusal* refusal = nullptr);

// What the system says of a path. Both answers come case-folded the way the
// file system compares names, so they compare as they are; empty means the
// system could not tell.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  // The full path under its long names.
  virtual std::string FullPath(const std::string& path) const = 0;
  // The path of the folder the system opens for `path`, every junction,
  // symbolic link and substituted drive on the way followed. A folder on a
  // share or a network drive keeps its network form (\\server\share\...).
  virtual std::string FinalPath(const std::string& path) const = 0;
};

struct GuardedFolders {
  // Never deleted, nor a folder that holds one: the system's known
  // folders and every profile.
  std::vector<std::string> system;
  // Never deleted, nor a folder that holds one or lies inside one: the
  // Windows folder.
  std::vector<std::string> windows;
  // The same, for this program's folder and the install folder.
  std::vector<std::string> kept;
  // Tree deletions stay on local disks: a network path cannot be held
  // against the local folders above.
  bool localOnly = false;
};

// Every form (full and final) of each guarded folder, as the resolver
// names them: resolved once, since the system's folders stay where they
// are during a run.
struct GuardForms {
  std::vector<std::string> system;
  std::vector<std::string> windows;
  std::vector<std::string> kept;
  bool localOnly = false;
};
GuardForms ResolveGuardedFolders(const GuardedFolders& guarded, const PathResolver& resolver);

// A relative path is refused as given. Otherwise the full path and the
// final path must both be found, and each must pass IsDeletableFolder
// against every form (full or final) of the system folders and stay clear
// of every form of the Windows and kept ones.
bool MayDeleteFolder(const std::string& path, const GuardForms& guarded, const PathResolver& resolver,
                     GuardRefusal* refusal = nullptr);
bool MayDeleteFolder(const std::string& path, const GuardedFolders& guarded, const PathResolver& resolver,
                     GuardRefusal* refusal = nullptr);

}  // namespace nmb
