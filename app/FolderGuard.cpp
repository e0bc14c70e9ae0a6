/*
 * Decides whether a folder may be deleted. IsDeletableFolder judges only the text: its shape as a
 * drive or share path, reserved characters, each part, roots, administrative shares, and whether
 * it is or holds a protected folder. MayDeleteFolder checks the path as given, asks the
 * PathResolver for its full and final forms, and holds both against the system forms and, in both
 * directions, against the Windows and kept forms. ResolveGuardedFolders resolves the guarded
 * folders once so many calls can share one GuardForms. A refusal records its rule in the optional
 * GuardRefusal.
 */
#include "app/FolderGuard.h"

#include <utility>

#include "common/Text.h"

namespace nmb {
namespace {

// Splits at every backslash from `from` to the end, keeping empty parts so a doubled separator
// shows up as "" and is refused: a\\b gives "a", "" and "b".
std::vector<std::string> Parts(const std::string& path, size_t from) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = from; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  return parts;
}

// Inside means a case-insensitive prefix that ends at a backslash: "C:\Windows" is inside "C:\Win"
// only if the next character is '\', so it is not.
bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.size() < outer.size()) return false;
  if (!EqualsIgnoreAsciiCase(inner.substr(0, outer.size()), outer)) return false;
  return inner.size() == outer.size() || inner[outer.size()] == '\\';
}

// The full and the final form of a path, those the system could tell.
std::vector<std::string> FormsOf(const std::string& path, const PathResolver& resolver) {
  std::vector<std::string> forms;
  // A form the resolver cannot give is dropped, never kept as an empty string.
  for (const std::string& form : {resolver.FullPath(path), resolver.FinalPath(path)})
    if (!form.empty()) forms.push_back(BackslashedWithoutTrailing(form));
  return forms;
}

}  // namespace

// "C:/Data//" becomes "C:\Data", and "C:\" becomes "C:"; a lone "\" stays.
std::string BackslashedWithoutTrailing(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

const char* GuardRuleText(GuardRule rule) {
  switch (rule) {
    case GuardRule::Allowed: return "allowed";
    case GuardRule::NotAFullPath: return "not a full path";
    case GuardRule::ReservedCharacter: return "a wildcard or reserved character";
    case GuardRule::DotOrEmptyPart: return "a \".\", \"..\", empty or stream part";
    case GuardRule::Root: return "a drive or share root";
    case GuardRule::AdministrativeShare: return "an administrative share";
    case GuardRule::NetworkPath: return "a tree on a network path";
    case GuardRule::FinalPathUnknown: return "the final path cannot be found";
    case GuardRule::SystemFolder: return "is or holds a known folder of the system or a profile";
    case GuardRule::WindowsFolder: return "is, holds or lies inside the Windows folder";
    case GuardRule::KeptFolder: return "is, holds or lies inside this program's folder or the install folder";
  }
  // Reached only for a value outside the enumerators.
  return "unknown rule";
}

namespace {

// Returns false so a caller can return its result directly.
bool Refuse(GuardRefusal* refusal, GuardRule rule, const std::string& folder = std::string()) {
  if (refusal) {
    refusal->rule = rule;
    refusal->folder = folder;
  }
  return false;
}

}  // namespace

bool IsDeletableFolder(const std::string& rawPath, const std::vector<std::string>& protectedFolders,
                       GuardRefusal* refusal) {
  const std::string path = BackslashedWithoutTrailing(rawPath);
  if (path.empty()) return Refuse(refusal, GuardRule::NotAFullPath);
  // The drive colon is legal, so ':' is checked per part below instead.
  if (path.find_first_of("*?\"<>|") != std::string::npos) return Refuse(refusal, GuardRule::ReservedCharacter);

  std::vector<std::string> parts;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && path[3] == '\\')
      return Refuse(refusal, GuardRule::NotAFullPath);
    parts = Parts(path, 2);  // server, share, folders...
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return Refuse(refusal, GuardRule::NotAFullPath);
    // C$, ADMIN$ and the like reach whole drives and the system folder.
    if (parts[1].back() == '$') return Refuse(refusal, GuardRule::AdministrativeShare);
    // "\\srv\share" has two parts: the share root itself.
    if (parts.size() < 3) return Refuse(refusal, GuardRule::Root);
    parts.erase(parts.begin(), parts.begin() + 2);
  } else {
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    // "C:" is a root, while "C:x" is relative to that drive's current folder, so it is not a full
    // path.
    if (!letter || path.size() < 2 || path[1] != ':') return Refuse(refusal, GuardRule::NotAFullPath);
    if (path.size() == 2) return Refuse(refusal, GuardRule::Root);
    if (path[2] != '\\') return Refuse(refusal, GuardRule::NotAFullPath);
    if (path.size() < 4) return Refuse(refusal, GuardRule::Root);
    parts = Parts(path, 3);
  }
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
      return Refuse(refusal, GuardRule::DotOrEmptyPart);

  // Only "path is or holds a protected folder" refuses here; a path inside a protected folder
  // passes.
  for (const std::string& raw : protectedFolders) {
    const std::string guarded = BackslashedWithoutTrailing(raw);
    if (!guarded.empty() && IsSameOrInside(guarded, path)) return Refuse(refusal, GuardRule::SystemFolder, guarded);
  }
  // Success clears any earlier refusal, finalPath included.
  if (refusal) *refusal = GuardRefusal();
  return true;
}

GuardForms ResolveGuardedFolders(const GuardedFolders& guarded, const PathResolver& resolver) {
  const auto formsOfAll = [&](const std::vector<std::string>& folders) {
    std::vector<std::string> forms;
    for (const std::string& folder : folders)
      for (std::string& form : FormsOf(folder, resolver)) forms.push_back(std::move(form));
    return forms;
  };
  GuardForms forms;
  forms.system = formsOfAll(guarded.system);
  forms.windows = formsOfAll(guarded.windows);
  forms.kept = formsOfAll(guarded.kept);
  forms.localOnly = guarded.localOnly;
  return forms;
}

bool MayDeleteFolder(const std::string& path, const GuardForms& guarded, const PathResolver& resolver,
                     GuardRefusal* refusal) {
  // Before the system resolves a relative path against the current folder.
  if (!IsDeletableFolder(path, {}, refusal)) return false;
  // A folder that is gone or a link that cannot be followed gives an empty form and is refused.
  const std::string full = resolver.FullPath(path);
  const std::string final = resolver.FinalPath(path);
  if (full.empty() || final.empty()) return Refuse(refusal, GuardRule::FinalPathUnknown);

  // Both forms are judged: a junction's full path can look harmless while its final path leads
  // into a guarded folder.
  for (const std::string& raw : {full, final}) {
    if (!IsDeletableFolder(raw, guarded.system, refusal)) return false;
    const std::string form = BackslashedWithoutTrailing(raw);
    // A form beginning with two backslashes is a share or a network drive.
    if (guarded.localOnly && form.compare(0, 2, "\\\\") == 0) return Refuse(refusal, GuardRule::NetworkPath);
    // Two-way test: the form may neither hold a Windows folder nor lie inside one.
    for (const std::string& folder : guarded.windows)
      if (IsSameOrInside(folder, form) || IsSameOrInside(form, folder))
        return Refuse(refusal, GuardRule::WindowsFolder, folder);
    for (const std::string& keep : guarded.kept)
      if (IsSameOrInside(keep, form) || IsSameOrInside(form, keep)) return Refuse(refusal, GuardRule::KeptFolder, keep);
  }
  if (refusal) {
    *refusal = GuardRefusal();
    // The final path the checks passed on, for the caller to act on.
    refusal->finalPath = BackslashedWithoutTrailing(final);
  }
  return true;
}

bool MayDeleteFolder(const std::string& path, const GuardedFolders& guarded, const PathResolver& resolver,
                     GuardRefusal* refusal) {
  // Resolves every guarded folder again on each call.
  return MayDeleteFolder(path, ResolveGuardedFolders(guarded, resolver), resolver, refusal);
}

}  // namespace nmb
