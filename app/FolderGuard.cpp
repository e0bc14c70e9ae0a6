#include "app/FolderGuard.h"

#include <utility>

#include "common/Text.h"

namespace nmb {
namespace {

std::string Canonical(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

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

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.size() < outer.size()) return false;
  if (!EqualsIgnoreAsciiCase(inner.substr(0, outer.size()), outer)) return false;
  return inner.size() == outer.size() || inner[outer.size()] == '\\';
}

// The full and the final form of a path, those the system could tell.
std::vector<std::string> FormsOf(const std::string& path, const PathResolver& resolver) {
  std::vector<std::string> forms;
  for (const std::string& form : {resolver.FullPath(path), resolver.FinalPath(path)})
    if (!form.empty()) forms.push_back(Canonical(form));
  return forms;
}

}  // namespace

const char* GuardRuleText(GuardRule rule) {
  switch (rule) {
    case GuardRule::Allowed: return "allowed";
    case GuardRule::NotAFullPath: return "not a full path";
    case GuardRule::ReservedCharacter: return "a wildcard or reserved character";
    case GuardRule::DotOrEmptyPart: return "a \".\", \"..\", empty or stream part";
    case GuardRule::Root: return "a drive or share root";
    case GuardRule::AdministrativeShare: return "an administrative share";
    case GuardRule::FinalPathUnknown: return "the final path cannot be found";
    case GuardRule::SystemFolder: return "is or holds a system, program or profile folder";
    case GuardRule::KeptFolder: return "is, holds or lies inside this program's folder or the install folder";
  }
  return "unknown rule";
}

namespace {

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
  const std::string path = Canonical(rawPath);
  if (path.empty()) return Refuse(refusal, GuardRule::NotAFullPath);
  if (path.find_first_of("*?\"<>|") != std::string::npos) return Refuse(refusal, GuardRule::ReservedCharacter);

  std::vector<std::string> parts;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && path[3] == '\\')
      return Refuse(refusal, GuardRule::NotAFullPath);
    parts = Parts(path, 2);  // server, share, folders...
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return Refuse(refusal, GuardRule::NotAFullPath);
    // C$, ADMIN$ and the like reach whole drives and the system folder.
    if (parts[1].back() == '$') return Refuse(refusal, GuardRule::AdministrativeShare);
    if (parts.size() < 3) return Refuse(refusal, GuardRule::Root);
    parts.erase(parts.begin(), parts.begin() + 2);
  } else {
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    if (!letter || path.size() < 2 || path[1] != ':') return Refuse(refusal, GuardRule::NotAFullPath);
    if (path.size() == 2) return Refuse(refusal, GuardRule::Root);
    if (path[2] != '\\') return Refuse(refusal, GuardRule::NotAFullPath);
    if (path.size() < 4) return Refuse(refusal, GuardRule::Root);
    parts = Parts(path, 3);
  }
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
      return Refuse(refusal, GuardRule::DotOrEmptyPart);

  for (const std::string& raw : protectedFolders) {
    const std::string guarded = Canonical(raw);
    if (!guarded.empty() && IsSameOrInside(guarded, path)) return Refuse(refusal, GuardRule::SystemFolder, guarded);
  }
  if (refusal) *refusal = GuardRefusal();
  return true;
}

bool MayDeleteFolder(const std::string& path, const GuardedFolders& guarded, const PathResolver& resolver,
                     GuardRefusal* refusal) {
  // Before the system resolves a relative path against the current folder.
  if (!IsDeletableFolder(path, {}, refusal)) return false;
  const std::string full = resolver.FullPath(path);
  const std::string final = resolver.FinalPath(path);
  if (full.empty() || final.empty()) return Refuse(refusal, GuardRule::FinalPathUnknown);

  std::vector<std::string> system;
  for (const std::string& folder : guarded.system)
    for (std::string& form : FormsOf(folder, resolver)) system.push_back(std::move(form));
  std::vector<std::string> kept;
  for (const std::string& folder : guarded.kept)
    for (std::string& form : FormsOf(folder, resolver)) kept.push_back(std::move(form));

  for (const std::string& raw : {full, final}) {
    if (!IsDeletableFolder(raw, system, refusal)) return false;
    const std::string form = Canonical(raw);
    for (const std::string& keep : kept)
      if (IsSameOrInside(keep, form) || IsSameOrInside(form, keep)) return Refuse(refusal, GuardRule::KeptFolder, keep);
  }
  if (refusal) *refusal = GuardRefusal();
  return true;
}

}  // namespace nmb
