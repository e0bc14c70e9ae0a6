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

bool IsDeletableFolder(const std::string& rawPath, const std::vector<std::string>& protectedFolders) {
  const std::string path = Canonical(rawPath);
  if (path.empty() || path.find_first_of("*?\"<>|") != std::string::npos) return false;

  std::vector<std::string> parts;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && path[3] == '\\') return false;
    parts = Parts(path, 2);  // server, share, folders...
    if (parts.size() < 3 || parts[0].empty() || parts[1].empty()) return false;
    // C$, ADMIN$ and the like reach whole drives and the system folder.
    if (parts[1].back() == '$') return false;
    parts.erase(parts.begin(), parts.begin() + 2);
  } else {
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    if (path.size() < 4 || !letter || path[1] != ':' || path[2] != '\\') return false;
    parts = Parts(path, 3);
  }
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;

  for (const std::string& raw : protectedFolders) {
    const std::string guarded = Canonical(raw);
    if (!guarded.empty() && IsSameOrInside(guarded, path)) return false;
  }
  return true;
}

bool MayDeleteFolder(const std::string& path, const GuardedFolders& guarded, const PathResolver& resolver) {
  // Before the system resolves a relative path against the current folder.
  if (!IsDeletableFolder(path, {})) return false;
  const std::string full = resolver.FullPath(path);
  const std::string final = resolver.FinalPath(path);
  if (full.empty() || final.empty()) return false;

  std::vector<std::string> system;
  for (const std::string& folder : guarded.system)
    for (std::string& form : FormsOf(folder, resolver)) system.push_back(std::move(form));
  std::vector<std::string> kept;
  for (const std::string& folder : guarded.kept)
    for (std::string& form : FormsOf(folder, resolver)) kept.push_back(std::move(form));

  for (const std::string& raw : {full, final}) {
    if (!IsDeletableFolder(raw, system)) return false;
    const std::string form = Canonical(raw);
    for (const std::string& keep : kept)
      if (IsSameOrInside(keep, form) || IsSameOrInside(form, keep)) return false;
  }
  return true;
}

}  // namespace nmb
