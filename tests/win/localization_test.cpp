// Install folder, language texts and language fonts against the real
// registry, files and INI reader. Cases that need a fresh process (another
// folder for the executable, the older platform family) run this test
// program again as a child.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/Elevation.h"
#include "localization/NMBUnicodeMisc.h"
#include "support/TestSupport.h"
#include "ui/Form.h"

using namespace nmb;
using namespace nmbtest;

namespace {

const char ProductKey[] = "Software\\Quorbel\\NimBrel";

std::string WithoutSlash(std::string folder) {
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string SelfPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

std::string Utf16Bytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// In-process cases take the unelevated rule (the library comes from the
// install folder, wherever that is); Wine starts every program elevated,
// so that rule is reached through the seam. Runs of the real program are
// elevated.
class LocalizationTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ResetLocalizationState();
    SetElevationForTest(false);
    dir_ = ScratchDir("localization");
  }
  void TearDown() override {
    ClearElevationForTest();
    ResetLocalizationState();
    RemoveTree(dir_);
    RegistryTest::TearDown();
  }
  // Makes dir_ the install folder.
  void UseScratchFolder() { ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "id", WithoutSlash(dir_))); }
  void WriteIni(const std::string& bytes) { ASSERT_TRUE(WriteFileBytes(dir_ + "language.ini", bytes)); }

  // Runs a copy of this program named `exeName` in `folder` as a child
  // that reports `mode` into a file; returns the report.
  std::string RunChild(const std::string& folder, const std::string& exeName, const std::string& mode) {
    const std::string copy = folder + exeName;
    EXPECT_TRUE(CopyFileA(SelfPath().c_str(), copy.c_str(), FALSE));
    const std::string report = dir_ + "child-report.bin";
    DeleteFileA(report.c_str());
    SetEnvironmentVariableA("NMB_LOC_CHILD", (mode + "|" + report).c_str());
    const ProcessResult r = RunProcess("\"" + copy + "\" --gtest_filter=Child.Report");
    SetEnvironmentVariableA("NMB_LOC_CHILD", nullptr);
    DeleteFileA(copy.c_str());
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(FileExists(report)) << mode;
    const std::string bytes = ReadFileBytes(report);
    DeleteFileA(report.c_str());
    return bytes;
  }

  std::string dir_;
};

}  // namespace

// Reports for a parent test: "folder" writes GetInstallFolder, "family"
// writes 2 or 1, "lookup" writes the texts of a few ids as UTF-16, each
// followed by '|'.
TEST(Child, Report) {
  const char* request = getenv("NMB_LOC_CHILD");
  if (!request) GTEST_SKIP() << "runs only as a child of another test";
  const std::string text = request;
  const std::string mode = text.substr(0, text.find('|'));
  const std::string report = text.substr(text.find('|') + 1);
  std::string bytes;
  if (mode == "folder") bytes = GetInstallFolder();
  if (mode == "family") bytes = IsNtFamily() ? "2" : "1";
  if (mode == "lookup") {
    for (int32_t id : {1197, 1202, 1, 2, 404}) bytes += Utf16Bytes(GetLangString(id) + L"|");
  }
  ASSERT_TRUE(WriteFileBytes(report, bytes));
}

TEST_F(LocalizationTest, InstallFolderFromIdVerbatimAndCached) {
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "id", "D:\\Not There\\NimBrel\\"));
  EXPECT_EQ(GetInstallFolder(), "D:\\Not There\\NimBrel\\");
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "id", "E:\\Other"));
  EXPECT_EQ(GetInstallFolder(), "D:\\Not There\\NimBrel\\");
  FinalizeLocalization();
  EXPECT_EQ(GetInstallFolder(), "E:\\Other");
}

TEST_F(LocalizationTest, ReadingTheInstallFolderAndLanguageCreatesNoKey) {
  ASSERT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Quorbel"));
  // The product stand-in (nimbrel.exe) is built beside this test program,
  // and file names do not care about case.
  EXPECT_EQ(GetInstallFolder(), WithoutSlash(BinDir()));
  EXPECT_EQ(GetLanguageId(), "");
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Quorbel"));
}

TEST_F(LocalizationTest, InstallFolderFromTheExecutablesPlace) {
  // No NimBrel.exe beside the program: the default folder.
  EXPECT_EQ(RunChild(dir_, "nmbfolder.exe", "folder"), "c:\\Program Files\\Quorbel\\NimBrel");
  // NimBrel.exe beside it: that folder, without the trailing backslash.
  ASSERT_TRUE(WriteFileBytes(dir_ + "NimBrel.exe", "x"));
  EXPECT_EQ(RunChild(dir_, "nmbfolder.exe", "folder"), WithoutSlash(dir_));
  // In a drive's root: the drive alone.
  const bool placed = WriteFileBytes("C:\\NimBrel.exe", "x");
  ASSERT_TRUE(placed);
  const std::string atRoot = RunChild("C:\\", "nmbfolder.exe", "folder");
  DeleteFileA("C:\\NimBrel.exe");
  EXPECT_EQ(atRoot, "C:");
}

TEST_F(LocalizationTest, LookupsDecodeUtf8AndLineBreaks) {
  UseScratchFolder();
  WriteIni("[LANG]\r\n"
           "1=one#13two\r\n"
           "2=#130\r\n"
           "3=#12 and #1\r\n"
           "4=good\xC3\xA4\xFFgone\r\n"
           "-7=negative\r\n"
           "5=  trimmed  \r\n"
           "6=\xE3\x81\xAF\xE3\x81\x84\r\n"
           "9=" + std::string(5000, 'a') + "\r\n"
           "10=" + std::string(4094, 'b') + "\xC3\xA4\r\n"
           "[other]\r\n"
           "8=elsewhere\r\n");
  struct Case {
    int32_t id;
    std::wstring expected;
  } cases[] = {
      {1, L"one\r\ntwo"},
      {2, L"\r\n0"},
      {3, L"#12 and #1"},
      {4, L"good\u00E4"},
      {-7, L"negative"},
      {5, L"trimmed"},
      {6, L"\u306F\u3044"},
      {8, L""},
      {404, L""},
      // Cut to 4095 bytes.
      {9, std::wstring(4095, L'a')},
      // The cut splits the last character, which goes.
      {10, std::wstring(4094, L'b')},
  };
  for (const Case& c : cases) {
    const std::wstring text = GetLangString(c.id);
    EXPECT_EQ(text.size(), c.expected.size()) << c.id;
    EXPECT_TRUE(text == c.expected) << c.id;
  }
}

TEST_F(LocalizationTest, NoFilesGiveTheBuiltInEnglishAndTheDllIsTriedAgain) {
  UseScratchFolder();
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", "de"));
  EXPECT_EQ(GetLangString(1197), L"&Yes");
  EXPECT_EQ(GetLangString(404), L"") << "an id the program does not show has no text";
  // The library arrives later: the next lookup loads it and it writes the file.
  CopyBuilt("language.dll", dir_);
  EXPECT_EQ(GetLangString(1197), L"&Ja");
  EXPECT_TRUE(FileExists(dir_ + "language.ini"));

  ResetLocalizationState();
  DeleteFileA((dir_ + "language.dll").c_str());
  WriteIni("");
  EXPECT_EQ(GetLangString(1197), L"&Yes");
  EXPECT_EQ(GetLangString(404), L"");
}

TEST_F(LocalizationTest, EachIdTheFileDoesNotGiveOrGivesEmptyFallsBackToEnglish) {
  UseScratchFolder();
  WriteIni("[LANG]\r\n"
           "1197=&Ja\r\n"
           "1198=\r\n"
           "1202=   \r\n"
           "1203=\xFFkaputt\r\n"
           "1204=#13\r\n"
           "404=\r\n");
  struct Case {
    int32_t id;
    std::wstring expected;
  } cases[] = {
      {1197, L"&Ja"},  // the file's text wins
      {1198, L"&No"},  // empty
      {1202, L"The Windows Messenger service is running. It can show pop-up messages sent over the network.\r\n"
             L"Do you want Nim-Brel to turn it off?"},  // blanks only, which the reader trims
      {1203, L"Nim-Brel could not turn off the Messenger service."},  // nothing before the bad byte
      {1204, L"\r\n"},  // a line break is a text
      {1208, L"Please Wait"},  // not there
      {1313, L"Warning"},
      {1320, L"Yes to A&ll"},
      {404, L""},  // nothing built in
  };
  for (const Case& c : cases) EXPECT_TRUE(GetLangString(c.id) == c.expected) << c.id;
}

TEST_F(LocalizationTest, DeletedFileIsWrittenAgainByTheLoadedLibrary) {
  UseScratchFolder();
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", "ja"));
  CopyBuilt("language.dll", dir_);
  PrepareLanguageFile();
  const std::string written = ReadFileBytes(dir_ + "language.ini");
  EXPECT_NE(written.find("1197=\xE3\x81\xAF\xE3\x81\x84(&Y)"), std::string::npos) << "UTF-8 from ExtractUTF8";
  ASSERT_TRUE(DeleteFileA((dir_ + "language.ini").c_str()));
  EXPECT_EQ(GetLangString(1197), L"\u306F\u3044(&Y)");
  EXPECT_TRUE(FileExists(dir_ + "language.ini"));
  // Once found, the file is held: readable by others, not writable or deletable.
  HANDLE reader = CreateFileA((dir_ + "language.ini").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  EXPECT_FALSE(WriteFileBytes(dir_ + "language.ini", "[LANG]\r\n"));
  EXPECT_FALSE(DeleteFileA((dir_ + "language.ini").c_str()));
}

// The elevated rule, end to end: the library of an install folder that is
// not the program's own folder stays unloaded; the language.ini there is
// still read, as data.
TEST_F(LocalizationTest, AnElevatedStartLoadsTheLibraryOnlyFromItsOwnFolder) {
  UseScratchFolder();
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", "de"));
  CopyBuilt("language.dll", dir_);
  const std::string run = ScratchDir("localization-run");
  const std::string log = run + "run.log";
  SetEnvironmentVariableA("NMB_LOG", log.c_str());
  const ProcessResult elsewhere = RunNMBEnded(run, "");
  SetEnvironmentVariableA("NMB_LOG", nullptr);
  EXPECT_EQ(elsewhere.exitCode, 0u);
  EXPECT_FALSE(FileExists(dir_ + "language.ini"));
  EXPECT_NE(ReadFileBytes(log).find("language library not loaded: this run is elevated"), std::string::npos)
      << ReadFileBytes(log);
  RemoveTree(run);

  // The program in the install folder: loaded there, and it writes the file.
  const ProcessResult inside = RunNMBEnded(dir_, "");
  EXPECT_TRUE(inside.finished);
  EXPECT_EQ(inside.exitCode, 0u);
  EXPECT_NE(ReadFileBytes(dir_ + "language.ini").find("1197=&Ja"), std::string::npos);
}

TEST_F(LocalizationTest, InProcessTheElevatedRuleRefusesAnotherFolder) {
  UseScratchFolder();
  CopyBuilt("language.dll", dir_);
  SetElevationForTest(true);
  PrepareLanguageFile();
  EXPECT_FALSE(FileExists(dir_ + "language.ini"));
  // Unelevated, the same folder serves.
  ResetLocalizationState();
  SetElevationForTest(false);
  PrepareLanguageFile();
  EXPECT_TRUE(FileExists(dir_ + "language.ini"));
}

TEST_F(LocalizationTest, OlderFamilyUsesExtractAnsiAndTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "the ANSI bytes below are those of code page 1252";
  UseScratchFolder();
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", "de"));
  CopyBuilt("language.dll", dir_);
  const std::string appDefaults = "Software\\Wine\\AppDefaults\\nmbold.exe";
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, appDefaults, "Version", "win98"));
  const std::string family = RunChild(dir_, "nmbold.exe", "family");
  const std::string lookups = RunChild(dir_, "nmbold.exe", "lookup");
  // The file the library wrote, then hand-written ANSI entries.
  const std::string written = ReadFileBytes(dir_ + "language.ini");
  // Without the library nothing rewrites the hand-written file.
  ResetLocalizationState();
  DeleteFileA((dir_ + "language.dll").c_str());
  WriteIni("[LANG]\r\n1197=&Ja\r\n1202=Gr\xFC\xDF#13" "Dich\r\n1=\xE4#13\xF6#130\r\n2=a\xFF" "b\r\n");
  const std::string handWritten = RunChild(dir_, "nmbold.exe", "lookup");
  RegDeleteTreeAt(HKEY_CURRENT_USER, appDefaults);

  EXPECT_EQ(family, "1");
  EXPECT_NE(written.find("l\xE4uft"), std::string::npos) << "ANSI from ExtractAnsi";
  EXPECT_EQ(written.find("\xC3\xA4"), std::string::npos);
  EXPECT_EQ(lookups, Utf16Bytes(L"&Ja|Der Windows-Nachrichtendienst l\u00E4uft. Er kann Popup-Meldungen aus dem "
                                L"Netzwerk anzeigen.\r\nSoll Nim-Brel ihn ausschalten?|||"
                                L"|"));
  EXPECT_EQ(handWritten, Utf16Bytes(L"&Ja|Gr\u00FC\u00DF\r\nDich|\u00E4\r\n\u00F6\r\n0|a\u00FFb||"));
}

TEST_F(LocalizationTest, AnExportThatNeverReturnsIsWaitedForOnceThenTheFileThereServes) {
  UseScratchFolder();
  CopyBuilt("language.dll", dir_);
  WriteIni("[LANG]\r\n1197=Ja\r\n1198=Nein\r\n");
  SetEnvironmentVariableA("NMB_LANGUAGE_BLOCK", "1");
  const DWORD start = GetTickCount();
  const std::wstring first = GetLangString(1197);
  const DWORD firstMs = GetTickCount() - start;
  const std::wstring second = GetLangString(1198);
  const DWORD secondMs = GetTickCount() - start - firstMs;
  // Gone and loaded anew: the library is not called again either.
  ResetLocalizationState();
  ASSERT_TRUE(DeleteFileA((dir_ + "language.ini").c_str()));
  const std::wstring missing = GetLangString(1197);
  const DWORD missingMs = GetTickCount() - start - firstMs - secondMs;
  SetEnvironmentVariableA("NMB_LANGUAGE_BLOCK", nullptr);

  EXPECT_TRUE(first == L"Ja");
  EXPECT_TRUE(second == L"Nein");
  EXPECT_TRUE(missing == L"&Yes") << "the built-in English";
  EXPECT_GE(firstMs, 9000u) << "the export is given its time";
  EXPECT_LT(firstMs, 30000u);
  EXPECT_LT(secondMs, 5000u);
  EXPECT_LT(missingMs, 5000u);
  EXPECT_FALSE(FileExists(dir_ + "language.ini"));
}

TEST_F(LocalizationTest, LanguageIdIsReadVerbatim) {
  EXPECT_EQ(GetLanguageId(), "");
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", " Ja "));
  EXPECT_EQ(GetLanguageId(), " Ja ");
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, ProductKey, "lang", 7));
  EXPECT_EQ(GetLanguageId(), "");
}

namespace {
class CaptionSkin : public ui::SkinFormComponent {
 public:
  explicit CaptionSkin(ui::Form& owner) : SkinFormComponent(owner) {
    ui::FontSpec caption;
    caption.name = L"Arial";
    caption.height = 14;
    caption.style = ui::fsBold;
    DefCaptionFont.Assign(caption);
  }
};
}  // namespace

TEST_F(LocalizationTest, LanguageFontReachesFormOwnFontChildrenAndSkinCaption) {
  struct Case {
    const char* lang;
    const wchar_t* name;
    BYTE charset;
  } cases[] = {
      // This Wine has none of the Japanese or Korean choices installed.
      {"JA", L"MS Shell Dlg 2", 1},
      {"ko", L"MS Shell Dlg 2", 1},
      {"ZH", L"MS Shell Dlg 2", 134},
      {"zh-CN", L"MS Shell Dlg 2", 1},
      {"fr", L"MS Shell Dlg 2", 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "lang", c.lang));
    ui::Form form;
    ui::FontSpec formFont;
    formFont.name = L"MS Sans Serif";
    formFont.height = 11;
    form.SetFont(formFont);
    ui::Label* own = form.Add<ui::Label>();
    ui::FontSpec labelFont;
    labelFont.name = L"Arial";
    labelFont.height = 13;
    labelFont.style = ui::fsBold;
    labelFont.charset = ANSI_CHARSET;
    own->SetFont(labelFont);
    ui::Label* inherits = form.Add<ui::Label>();
    CaptionSkin* skin = form.Add<CaptionSkin>();

    ApplyLanguageFont(form);
    EXPECT_EQ(form.GetFont().Name(), c.name) << c.lang;
    EXPECT_EQ(form.GetFont().Charset(), c.charset) << c.lang;
    EXPECT_EQ(form.GetFont().Height(), 11);
    EXPECT_EQ(own->OwnFont().Name(), c.name) << c.lang;
    EXPECT_EQ(own->OwnFont().Charset(), c.charset) << c.lang;
    EXPECT_EQ(own->OwnFont().Height(), 13);
    EXPECT_EQ(own->OwnFont().Style(), static_cast<unsigned>(ui::fsBold));
    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(inherits->EffectiveFontSpec().name, c.name);
    EXPECT_EQ(skin->DefCaptionFont.Name(), c.name) << c.lang;
    EXPECT_EQ(skin->DefCaptionFont.Charset(), c.charset) << c.lang;
    EXPECT_EQ(skin->DefCaptionFont.Height(), 14);
    EXPECT_EQ(skin->DefCaptionFont.Style(), static_cast<unsigned>(ui::fsBold));
  }
}
