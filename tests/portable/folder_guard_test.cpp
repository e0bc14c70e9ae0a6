// The deletion guard's decision on the system's answers about a path, with
// the aliases a test machine cannot make: substituted drives,
// administrative shares, junctions to the profile, folders whose final path
// cannot be found.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/FolderGuard.h"

using namespace nmb;

namespace {

// Answers as the system would on a machine with the aliases below: names
// upper-cased, a final path for every folder that exists.
class FakeResolver : public PathResolver {
 public:
  std::string FullPath(const std::string& path) const override { return Upper(path); }
  std::string FinalPath(const std::string& path) const override {
    std::string full = Upper(path);
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (unknown.count(full)) return std::string();
    // The longest aliased folder the path lies in decides.
    std::string best;
    for (const auto& alias : aliases) {
      const std::string& from = alias.first;
      if (full.compare(0, from.size(), from) == 0 && (full.size() == from.size() || full[from.size()] == '\\') &&
          from.size() > best.size())
        best = from;
    }
    return best.empty() ? full : aliases.at(best) + full.substr(best.size());
  }

  std::map<std::string, std::string> aliases;  // folder -> its final path
  std::set<std::string> unknown;                // folders that cannot be opened

 private:
  static std::string Upper(std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '/') c = '\\';
    }
    return text;
  }
};

}  // namespace

TEST(FolderGuardDecision, RefusesEveryAliasOfAGuardedFolder) {
  FakeResolver system;
  system.aliases = {
      {"S:", "C:\\WINDOWS"},                                         // subst S: C:\Windows
      {"C:\\DOCUMENTS AND SETTINGS\\ME", "C:\\USERS\\ME"},           // the old profile junction
      {"D:\\MY LINKS\\HOME", "C:\\USERS\\ME"},                       // a link of the user's own
      {"T:", "C:\\APPS"},                                            // subst T: C:\Apps
      {"D:\\OLD\\LINK TO INSTALL", "C:\\APPS\\NIMBREL"},             // another way to the install
      {"\\\\LOCALHOST\\SHARE\\PROFILE", "C:\\USERS\\ME"},            // a share of the profile
  };
  system.unknown = {"D:\\LOCKED"};
  const GuardedFolders guarded = {{"C:\\Windows", "C:\\Windows\\System32", "C:\\Users\\me", "C:\\Program Files"},
                                  {"C:\\Apps\\NimBrel", "C:\\Apps\\Tools\\"}};
  using R = GuardRule;
  struct Case {
    const char* path;
    GuardRule rule;
  } cases[] = {
      {"D:\\Old\\NimBrel", R::Allowed},
      {"C:\\Apps\\Other", R::Allowed},
      {"\\\\server\\share\\NimBrel", R::Allowed},
      // Folders that merely hold a link to a guarded folder: the deletion
      // removes such a link as a link and never enters it.
      {"C:\\Documents and Settings", R::Allowed},
      {"D:\\My Links", R::Allowed},
      {"D:\\Old", R::Allowed},
      {"S:\\", R::Root},
      {"S:\\System32", R::SystemFolder},
      {"C:\\Documents and Settings\\me", R::SystemFolder},
      {"D:\\My Links\\home", R::SystemFolder},
      {"\\\\localhost\\C$\\Windows", R::AdministrativeShare},
      {"\\\\localhost\\ADMIN$\\System32", R::AdministrativeShare},
      {"\\\\localhost\\share\\profile", R::SystemFolder},
      {"T:\\NimBrel", R::KeptFolder},
      {"T:\\NimBrel\\Data", R::KeptFolder},
      {"T:\\Tools", R::KeptFolder},
      {"D:\\Old\\Link to install", R::KeptFolder},
      {"D:\\Locked", R::FinalPathUnknown},
  };
  for (const Case& c : cases) {
    GuardRefusal refusal;
    refusal.rule = R::NotAFullPath;  // overwritten either way
    EXPECT_EQ(MayDeleteFolder(c.path, guarded, system, &refusal), c.rule == R::Allowed) << c.path;
    EXPECT_EQ(refusal.rule, c.rule) << c.path << ": " << GuardRuleText(refusal.rule);
    // The guarded folder that decided, as the system named it.
    if (c.rule == R::SystemFolder || c.rule == R::KeptFolder) {
      EXPECT_FALSE(refusal.folder.empty()) << c.path;
    }
  }
  GuardRefusal refusal;
  MayDeleteFolder("D:\\My Links\\home", guarded, system, &refusal);
  EXPECT_EQ(refusal.folder, "C:\\USERS\\ME");
}

TEST(FolderGuardDecision, KeptFoldersAreRefusedFromAboveAndWithinSystemFoldersOnlyFromAbove) {
  FakeResolver system;
  const GuardedFolders guarded = {{"C:\\Program Files"}, {"C:\\Program Files\\Quorbel\\NimBrel"}};
  EXPECT_FALSE(MayDeleteFolder("C:\\Program Files\\Quorbel", guarded, system));
  EXPECT_FALSE(MayDeleteFolder("C:\\Program Files\\Quorbel\\NimBrel\\", guarded, system));
  EXPECT_FALSE(MayDeleteFolder("C:\\Program Files\\Quorbel\\NimBrel\\Skins", guarded, system));
  EXPECT_TRUE(MayDeleteFolder("C:\\Program Files\\Quorbel\\NimBrel2", guarded, system));
  EXPECT_TRUE(MayDeleteFolder("C:\\Program Files\\Quorbel\\Old", guarded, system));
  // Relative paths are refused before the system could resolve them.
  EXPECT_FALSE(MayDeleteFolder("Quorbel\\Old", guarded, system));
}
