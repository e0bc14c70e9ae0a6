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
// upper-cased, a final path for every folder that exists. A path on a share
// keeps its network form, as the system's final path does.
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
      {"N:", "\\\\SERVER\\TOOLS"},                                      // a network drive
  };
  system.unknown = {"D:\\LOCKED"};
  GuardedFolders guarded;
  guarded.system = {"C:\\Users\\me", "C:\\Program Files", "C:\\ProgramData", "C:\\Users\\Public"};
  guarded.windows = {"C:\\Windows"};
  guarded.kept = {"C:\\Apps\\NimBrel", "C:\\Apps\\Tools\\"};
  guarded.localOnly = true;
  using R = GuardRule;
  struct Case {
    const char* path;
    GuardRule rule;
  } cases[] = {
      {"D:\\Old\\NimBrel", R::Allowed},
      {"C:\\Apps\\Other", R::Allowed},
      // Folders that merely hold a link to a guarded folder: the deletion
      // removes such a link as a link and never enters it.
      {"C:\\Documents and Settings", R::Allowed},
      {"D:\\My Links", R::Allowed},
      {"D:\\Old", R::Allowed},
      {"C:\\Program Files\\Common Files\\Vendor", R::Allowed},
      {"S:\\", R::Root},
      {"S:\\System32", R::WindowsFolder},
      {"C:\\Windows\\System32\\drivers", R::WindowsFolder},
      {"C:\\ProgramData", R::SystemFolder},
      {"C:\\Users\\Public", R::SystemFolder},
      {"C:\\Users", R::SystemFolder},
      {"C:\\Documents and Settings\\me", R::SystemFolder},
      {"D:\\My Links\\home", R::SystemFolder},
      {"\\\\localhost\\C$\\Windows", R::AdministrativeShare},
      {"\\\\localhost\\ADMIN$\\System32", R::AdministrativeShare},
      // A share of C:\ with a plain name leads to the profile too, but its
      // final path stays on the network: no tree goes there.
      {"\\\\localhost\\share\\profile", R::NetworkPath},
      {"\\\\server\\share\\NimBrel", R::NetworkPath},
      {"N:\\NimBrel", R::NetworkPath},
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
    if (c.rule == R::SystemFolder || c.rule == R::WindowsFolder || c.rule == R::KeptFolder) {
      EXPECT_FALSE(refusal.folder.empty()) << c.path;
    }
  }
  GuardRefusal refusal;
  MayDeleteFolder("D:\\My Links\\home", guarded, system, &refusal);
  EXPECT_EQ(refusal.folder, "C:\\USERS\\ME");
  // An allowed folder carries the final path it was allowed on.
  ASSERT_TRUE(MayDeleteFolder("D:\\Old\\NimBrel\\", guarded, system, &refusal));
  EXPECT_EQ(refusal.finalPath, "D:\\OLD\\NIMBREL");
}

TEST(FolderGuardDecision, OnlyTreeDeletionsStayOffTheNetwork) {
  FakeResolver system;
  GuardedFolders guarded;
  guarded.windows = {"C:\\Windows"};
  EXPECT_TRUE(MayDeleteFolder("\\\\server\\share\\Quorbel", guarded, system));
  guarded.localOnly = true;
  GuardRefusal refusal;
  EXPECT_FALSE(MayDeleteFolder("\\\\server\\share\\Quorbel", guarded, system, &refusal));
  EXPECT_EQ(refusal.rule, GuardRule::NetworkPath);
  // An administrative share is named as such, whatever the deletion.
  EXPECT_FALSE(MayDeleteFolder("\\\\server\\C$\\Quorbel", guarded, system, &refusal));
  EXPECT_EQ(refusal.rule, GuardRule::AdministrativeShare);
}

TEST(FolderGuardDecision, KeptFoldersAreRefusedFromAboveAndWithinSystemFoldersOnlyFromAbove) {
  FakeResolver system;
  GuardedFolders guarded;
  guarded.system = {"C:\\Program Files"};
  guarded.kept = {"C:\\Program Files\\Quorbel\\NimBrel"};
  EXPECT_FALSE(MayDeleteFolder("C:\\Program Files\\Quorbel", guarded, system));
  EXPECT_FALSE(MayDeleteFolder("C:\\Program Files\\Quorbel\\NimBrel\\", guarded, system));
  EXPECT_FALSE(MayDeleteFolder("C:\\Program Files\\Quorbel\\NimBrel\\Skins", guarded, system));
  EXPECT_TRUE(MayDeleteFolder("C:\\Program Files\\Quorbel\\NimBrel2", guarded, system));
  EXPECT_TRUE(MayDeleteFolder("C:\\Program Files\\Quorbel\\Old", guarded, system));
  // Relative paths are refused before the system could resolve them.
  EXPECT_FALSE(MayDeleteFolder("Quorbel\\Old", guarded, system));
}
