// The deletion guard and the tree deletion against the real file system:
// other spellings of the current install folder, links, and what a
// deletion leaves of what a link points to.
#include <windows.h>

#include <string>
#include <vector>

#include "app/ProductOps.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char kProduct[] = "Software\\Quorbel\\NimBrel";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Folders the Wine prefix's fixture made with Unix symbolic links, which
// Wine shows as links (reparse points) and follows for final paths, as
// Windows does for junctions and symbolic links. See tests/CMakeLists.txt.
const char kLinks[] = "C:\\nmblinks\\";

}  // namespace

TEST_F(RegistryTest, OtherSpellingsOfTheCurrentInstallAreNeverRemovedAsAnOldOne) {
  ASSERT_EQ(GetACP(), 1252u) << "the letters below are those of code page 1252";
  const std::string root = ScratchDir("guard spellings");
  // "a" with umlaut, so letter case beyond A to Z matters too.
  const std::string install = root + "inst\\Nim\xE4" "Brel";
  const std::string program = root + "prog\\";
  ASSERT_TRUE(CreateDirectoryA((root + "inst").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(install + "\\nimbrel.exe", "x"));
  ASSERT_TRUE(CreateDirectoryA((install + "\\skins").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((program + "data").c_str(), nullptr));
  char shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(install.c_str(), shortName, MAX_PATH), 0u);
  ASSERT_NE(std::string(shortName), install) << "no short name to test";

  struct Case {
    const char* what;
    std::string oldid;
  } cases[] = {
      {"trailing separator", install + "\\"},
      {"forward slashes", Replaced(install, "\\", "/")},
      {"doubled separators", Replaced(install, "\\inst\\", "\\inst\\\\") + "\\\\"},
      {"letter case", AsciiUpper(install)},
      {"letter case beyond A to Z", Replaced(install, "\xE4", "\xC4")},
      {"short name", shortName},
      {"the folder above", root + "inst"},
      {"a folder inside", install + "\\skins"},
      {"the program's folder", program},
      {"the program's folder, no separator", program.substr(0, program.size() - 1)},
      {"the folder above the program's", root},
      {"inside the program's folder", program + "data"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "id", install));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", c.oldid));
    const ProcessResult run = RunNMBEnded(program, "/install");
    EXPECT_TRUE(run.finished) << c.what;
    EXPECT_EQ(run.exitCode, 0u) << c.what;
    EXPECT_TRUE(FileExists(install + "\\nimbrel.exe")) << c.what << ": " << c.oldid;
    EXPECT_TRUE(DirExists(install + "\\skins")) << c.what << ": " << c.oldid;
    EXPECT_TRUE(FileExists(program + "NMBEnded.exe")) << c.what << ": " << c.oldid;
    EXPECT_TRUE(DirExists(program + "data")) << c.what << ": " << c.oldid;
    std::string left;
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, kProduct, "oldid", &left)) << c.what;
  }

  // The genuine old folder still goes, given in another case and with a
  // trailing separator.
  const std::string old = root + "Old Install";
  ASSERT_TRUE(CreateDirectoryA(old.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(old + "\\nimbrel.exe", "x"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", AsciiUpper(old) + "\\"));
  EXPECT_EQ(RunNMBEnded(program, "/install").exitCode, 0u);
  EXPECT_FALSE(DirExists(old));
  EXPECT_TRUE(FileExists(install + "\\nimbrel.exe"));
  RemoveTree(root);
}

// Needs the links the fixture made: C:\nmblinks\ holds target\keep.txt,
// tree\sub\link (to target), current\file.txt, alias (to current) and
// profile (to the Wine user's profile folder).
TEST_F(RegistryTest, LinksAreFollowedForTheCheckAndNeverForTheDeletion) {
  const std::string links = kLinks;
  ASSERT_TRUE(FileExists(links + "target\\keep.txt")) << "the fixture made no links";
  ASSERT_TRUE(GetFileAttributesA((links + "alias").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

  // A link to the profile folder is the profile folder.
  EXPECT_FALSE(nmb::MayDeleteFolderTree(links + "profile"));
  // A link to the current install is the current install.
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "id", links + "current"));
  EXPECT_FALSE(nmb::MayDeleteFolderTree(links + "alias"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", links + "alias"));
  EXPECT_EQ(RunNMBEnded(ScratchDir("guard links"), "/install").exitCode, 0u);
  EXPECT_TRUE(FileExists(links + "current\\file.txt"));

  // A tree that holds a link: the link is not entered, what it points to
  // stays. (Wine cannot remove a Unix link as a link, so the link and the
  // folders above it stay here; Windows removes the link too.)
  ASSERT_TRUE(nmb::MayDeleteFolderTree(links + "tree"));
  nmb::DeleteFolderTree(links + "tree");
  EXPECT_TRUE(FileExists(links + "target\\keep.txt"));
}
