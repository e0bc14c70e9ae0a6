// Which folders the program may delete as a whole tree.
#pragma once
#include <string>
#include <vector>

namespace nmb {

// `path` is a full path as the system resolved it. Refused: empty, relative,
// device or long-path prefixes, wildcards, "." or ".." parts, a drive or
// share root, and any folder that is or contains one of `protectedFolders`.
bool IsDeletableFolder(const std::string& path, const std::vector<std::string>& protectedFolders);

}  // namespace nmb
