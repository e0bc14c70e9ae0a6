// The text of the two batch scripts and the path arithmetic around them.
#include <gtest/gtest.h>

#include "app/BatchScripts.h"

using namespace nmb;

namespace {
// The system folder passed to every script builder; the expected texts call ping.exe from it by
// full path.
const std::string kSystem = "C:\\Windows\\system32";
}  // namespace

// Pins the whole self-delete script: it tries the executable up to 60 times, pausing with ping
// between tries, then tries deleting itself up to 3 times.
TEST(BatchScripts, SelfDeleteScriptByteForByte) {
  const std::string exe = "C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.exe";
  // The script sits beside the program, named after it with the extension replaced by .bat.
  const std::string bat = SelfDeleteScriptPath(exe);
  EXPECT_EQ(bat, "C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.bat");
  // Lines end in CRLF and the text ends with an empty line; the counters keep single percent signs
  // because cmd is meant to expand them.
  EXPECT_EQ(SelfDeleteScriptText(exe, bat, kSystem),
            "@echo off\r\n"
            "set nmbTargetPass=0\r\n"
            "set nmbScriptPass=0\r\n"
            ":deleteEXE\r\n"
            "del \"C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.exe\"\r\n"
            "set /a nmbTargetPass+=1\r\n"
            "if %nmbTargetPass% GEQ 60 goto deleteBAT\r\n"
            "if exist \"C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.exe\" \"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
            "if exist \"C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.exe\" goto deleteEXE\r\n"
            ":deleteBAT\r\n"
            "del \"C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.bat\"\r\n"
            "set /a nmbScriptPass+=1\r\n"
            "if %nmbScriptPass% GEQ 3 goto end\r\n"
            "if exist \"C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.bat\" \"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
            "if exist \"C:\\Program Files\\Quorbel\\NimBrel\\NMBEnded.bat\" goto deleteBAT\r\n"
            ":end\r\n"
            "\r\n");
}

// Folder removal retries up to 3600 passes, removing the product folder and then its parent; rd
// without /s removes only empty folders.
TEST(BatchScripts, FolderRemovalScriptByteForByte) {
  const std::string folder = "C:\\Program Files\\Quorbel\\";
  const std::string bat = "C:\\users\\me\\Temp\\nmb_rmdir.bat";
  // The folder keeps its trailing backslash, so the existence check shows a doubled backslash
  // before nul; testing for the nul device inside a folder checks whether the folder still exists.
  EXPECT_EQ(FolderRemovalScriptText(folder, "Nim-Brel", bat, kSystem),
            "@echo off\r\n"
            "set nmbTargetPass=0\r\n"
            "set nmbScriptPass=0\r\n"
            ":removeDIR\r\n"
            "rd \"C:\\Program Files\\Quorbel\\Nim-Brel\"\r\n"
            "rd \"C:\\Program Files\\Quorbel\\\"\r\n"
            "set /a nmbTargetPass+=1\r\n"
            "if %nmbTargetPass% GEQ 3600 goto deleteBAT\r\n"
            "if exist \"C:\\Program Files\\Quorbel\\\\nul\" \"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
            "if exist \"C:\\Program Files\\Quorbel\\\\nul\" goto removeDIR\r\n"
            ":deleteBAT\r\n"
            "del \"C:\\users\\me\\Temp\\nmb_rmdir.bat\"\r\n"
            "set /a nmbScriptPass+=1\r\n"
            "if %nmbScriptPass% GEQ 3 goto end\r\n"
            "if exist \"C:\\users\\me\\Temp\\nmb_rmdir.bat\" \"C:\\Windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
            "if exist \"C:\\users\\me\\Temp\\nmb_rmdir.bat\" goto deleteBAT\r\n"
            ":end\r\n"
            "\r\n");
}

// A script in a folder of its own removes that folder on the line that
// deletes its file: cmd never reads the line after it.
TEST(BatchScripts, FolderRemovalScriptInAFolderOfItsOwnRemovesThatFolderWithIt) {
  // The extra fifth argument names the script's own folder.
  const std::string text = FolderRemovalScriptText("C:\\Q\\", "", "C:\\Windows\\Temp\\nmb-0a1b\\nmb_rmdir.bat",
                                                   kSystem, "C:\\Windows\\Temp\\nmb-0a1b");
  // The rd is joined to the del with & on the same line, while the counter line still follows in
  // the text.
  EXPECT_NE(text.find(":deleteBAT\r\ndel \"C:\\Windows\\Temp\\nmb-0a1b\\nmb_rmdir.bat\" & rd "
                      "\"C:\\Windows\\Temp\\nmb-0a1b\"\r\nset /a nmbScriptPass+=1\r\n"),
            std::string::npos)
      << text;
  // The system folder comes only from the argument; the script text never refers to the SystemRoot
  // variable.
  EXPECT_EQ(text.find("%SystemRoot%"), std::string::npos);
}

// The product's entry goes by the name it has on disk, right before its
// parent on each pass; a parent that held nothing visible gets no such line.
TEST(BatchScripts, FolderRemovalScriptTriesTheProductEntryOnlyWhenGiven) {
  const std::string bat = "C:\\t\\nmb_rmdir.bat";
  // With a product name, that folder's rd comes first on each pass and the parent's rd follows
  // directly.
  EXPECT_NE(FolderRemovalScriptText("C:\\Q\\", "NIM-BREL", bat, kSystem)
                .find(":removeDIR\r\nrd \"C:\\Q\\NIM-BREL\"\r\nrd \"C:\\Q\\\"\r\nset /a "),
            std::string::npos);
  const std::string bare = FolderRemovalScriptText("C:\\Q\\", "", bat, kSystem);
  EXPECT_NE(bare.find(":removeDIR\r\nrd \"C:\\Q\\\"\r\nset /a "), std::string::npos);
  // The last "rd " in the bare text is the parent's line, so nothing is removed after the parent
  // on a pass.
  EXPECT_EQ(bare.find("rd \"C:\\Q\\\"\r\n"), bare.rfind("rd "));
}

// Every inserted path reaches cmd with its '%' doubled and nothing else
// changed; the script's own counters keep their single '%'.
TEST(BatchScripts, PercentDoubledInEveryInsertedPath) {
  // The path mixes percent signs, cmd metacharacters and a non-ASCII byte; only '%' changes, since
  // cmd expands %VAR% and %1 even inside quotes.
  const std::string exe = "C:\\a%PATH%b &^()\xE4\\x%1.exe";
  const std::string doubled = "C:\\a%%PATH%%b &^()\xE4\\x%%1";
  const std::string self = SelfDeleteScriptText(exe, SelfDeleteScriptPath(exe), kSystem);
  EXPECT_NE(self.find("del \"" + doubled + ".exe\"\r\n"), std::string::npos);
  EXPECT_NE(self.find("if exist \"" + doubled + ".exe\" goto deleteEXE\r\n"), std::string::npos);
  EXPECT_NE(self.find("del \"" + doubled + ".bat\"\r\n"), std::string::npos);
  EXPECT_NE(self.find("if exist \"" + doubled + ".bat\" goto deleteBAT\r\n"), std::string::npos);
  // The undoubled form must not survive anywhere in the script.
  EXPECT_EQ(self.find("PATH%b"), std::string::npos);

  // Each of the three path inputs, folder, script and system folder, gets its own doubled-percent
  // check.
  const std::string folder = FolderRemovalScriptText("C:\\100%\\", "Nim-Brel", "C:\\t%mp\\nmb_rmdir.bat", "C:\\W%n\\system32");
  EXPECT_NE(folder.find("rd \"C:\\100%%\\Nim-Brel\"\r\n"), std::string::npos);
  EXPECT_NE(folder.find("rd \"C:\\100%%\\\"\r\n"), std::string::npos);
  EXPECT_NE(folder.find("if exist \"C:\\100%%\\\\nul\" goto removeDIR\r\n"), std::string::npos);
  EXPECT_NE(folder.find("del \"C:\\t%%mp\\nmb_rmdir.bat\"\r\n"), std::string::npos);
  EXPECT_NE(folder.find("\"C:\\W%%n\\system32\\ping.exe\" -n 2"), std::string::npos);

  // Every '%' is doubled, including ones already doubled: two become four.
  EXPECT_EQ(DoublePercent(""), "");
  EXPECT_EQ(DoublePercent("%%"), "%%%%");
  EXPECT_EQ(DoublePercent("no percent"), "no percent");
}

// Only an extension on the final name is replaced; a dot in a folder name is left alone, and a
// name without an extension gets .bat appended.
TEST(BatchScripts, SelfDeleteScriptPathReplacesOnlyTheFileExtension) {
  const struct {
    const char* exe;
    const char* bat;
  } cases[] = {
      {"C:\\x\\NMBEnded.exe", "C:\\x\\NMBEnded.bat"},
      {"C:\\x\\NMBEnded.old.exe", "C:\\x\\NMBEnded.old.bat"},
      {"C:\\x\\NMBEnded", "C:\\x\\NMBEnded.bat"},
      {"C:\\dir.v2\\NMBEnded", "C:\\dir.v2\\NMBEnded.bat"},
      {"NMBEnded.exe", "NMBEnded.bat"},
  };
  for (const auto& c : cases) EXPECT_EQ(SelfDeleteScriptPath(c.exe), c.bat) << c.exe;
}

// The parent keeps its separator: everything up to the last backslash, or up to the drive colon
// when there is none. A trailing backslash returns the path unchanged, and a path with no
// separator gives an empty string.
TEST(BatchScripts, ParentFolderEndsAtLastBackslashOrDriveColon) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\Program Files\\Quorbel\\NimBrel", "C:\\Program Files\\Quorbel\\"},
      {"C:\\NimBrel", "C:\\"},
      {"C:NimBrel", "C:"},
      {"\\\\server\\share\\Quorbel\\NimBrel", "\\\\server\\share\\Quorbel\\"},
      {"C:\\Quorbel\\NimBrel\\", "C:\\Quorbel\\NimBrel\\"},
      {"NimBrel", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParentFolderOf(c.path), c.parent) << c.path;
}
