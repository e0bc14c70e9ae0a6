// The diagnostic log end to end: the real NMBEnded.exe with NMB_LOG set in
// its environment, real keys, folders, pages, requests and a real service;
// the lines that matter, the masked address, files the log cannot use, and
// nothing at all without the variable.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/Log.h"
#include "registry/stResellerRegWriter.h"
#include "support/DispatchServerSupport.h"
#include "support/MessengerSupport.h"
#include "support/RecorderSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

// The maker key: tests set "disp" under it in HKCU (the address requests and pages are built from)
// and "mo" under HKLM, then check which of them a run keeps or deletes.
const char kMaker[] = "Software\\Quorbel";
// The product key; tests put "id", "oldid" and "lang" here, and the runs write values such as
// "sid", "rc" and "firsttime" into it.
const char kProduct[] = "Software\\Quorbel\\NimBrel";
// Machine-wide values an install reads ("sid_", "aff_") and then deletes together with the
// machine-wide product key, as the install test's expected lines show.
const char kSupp[] = "Software\\Quorbel\\NimBrel\\SuppInfo";
// Base address for tests that only need the log lines; the parameter test relies on nothing
// answering it, so a send ends at once.
const char kBase[] = "http://127.0.0.1:9/php/disp0201.php";

// Splits only on CRLF. Text after the last CRLF is dropped, so "a\r\nb" gives {"a"}; Lines checks
// separately that the file ends with a whole line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass finds the next break from `start`, then moves `start` past its two bytes.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Empty text is not digits, so a line such as "[ +5 ms] x" has no pid.
bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "[pid +ms ms] text": the pid, or empty when the line is not so laid out.
std::string PidOf(const std::string& line) {
  // For "[1234 +56 ms] text": blank is 5 and close is 9, so the pid is substr(1, 4) = "1234" and
  // the time is substr(7, 2) = "56"; both must be digits or "" comes back.
  if (line.empty() || line[0] != '[') return std::string();
  const size_t blank = line.find(" +");
  const size_t close = line.find(" ms] ");
  // A " ms] " that comes before the " +" means the line is not laid out as wanted.
  if (blank == std::string::npos || close == std::string::npos || close < blank) return std::string();
  const std::string pid = line.substr(1, blank - 1);
  return IsDigits(pid) && IsDigits(line.substr(blank + 2, close - blank - 2)) ? pid : std::string();
}

// The "+ms" of a line laid out as PidOf wants it.
uint64_t MillisecondsOf(const std::string& line) {
  // Call only on lines PidOf accepted; it repeats PidOf's search, so the example above gives 56.
  const size_t blank = line.find(" +");
  return std::stoull(line.substr(blank + 2, line.find(" ms] ") - blank - 2));
}

// Drops the "[pid +ms ms] " prefix (the five characters of " ms] " included); a line without it
// comes back whole, so the example gives "text".
std::string TextOf(const std::string& line) {
  const size_t close = line.find(" ms] ");
  return close == std::string::npos ? line : line.substr(close + 5);
}

// Puts every line back together for failure messages, one per text line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// GetSystemDirectoryA returns the length it wrote, which sizes the string; the remove test builds
// the expected cmd.exe path from it.
std::string SystemFolder() {
  char system[MAX_PATH];
  return std::string(system, GetSystemDirectoryA(system, MAX_PATH));
}

// Every test runs the program with NMB_LOG naming a fresh file, and ends
// with the variable gone and none of the program's keys.
class LogTest : public RegistryTest {
 protected:
  // run_ is where the program runs; files_ holds the log and the recorder's file. NMB_LOG is set
  // in this process, so children started with its environment write to log_.
  void SetUp() override {
    RegistryTest::SetUp();
    run_ = ScratchDir("log run");
    files_ = ScratchDir("log files");
    log_ = files_ + "nmbended.log";
    SetEnvironmentVariableA("NMB_LOG", log_.c_str());
  }
  // The variable goes before the registry base class tears down, so later tests start without a
  // log.
  void TearDown() override {
    SetEnvironmentVariableA("NMB_LOG", nullptr);
    RegistryTest::TearDown();
  }

  // A run that does not finish in time, or ends with a nonzero code, fails the test with its
  // arguments named; the result still comes back for further checks.
  ProcessResult Run(const std::string& arguments, DWORD timeoutMs = 30000) {
    const ProcessResult run = RunNMBEnded(run_, arguments, timeoutMs);
    EXPECT_TRUE(run.finished) << arguments;
    EXPECT_EQ(run.exitCode, 0u) << arguments;
    return run;
  }

  // The lines of the log; every one of them laid out as a line should be.
  std::vector<std::string> Lines() const {
    // The whole file at once: it must be empty or end in CRLF, or its last line was cut.
    const std::string text = ReadFileBytes(log_);
    EXPECT_TRUE(text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0))
        << "the last line is not whole";
    // Each line must carry a pid and hold no bare line feed, and within one run the times must not
    // go back.
    std::vector<std::string> lines = SplitLines(text);
    // Each run's lines in time order, from its first line on (a later run
    // may get the same process id).
    std::map<std::string, uint64_t> latest;
    for (const std::string& line : lines) {
      const std::string pid = PidOf(line);
      EXPECT_NE(pid, "") << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      if (pid.empty()) continue;
      const uint64_t ms = MillisecondsOf(line);
      // A header line starts a run; it is left out of the order check and only records its time,
      // because a later run may reuse the pid with its own clock.
      if (TextOf(line).compare(0, 16, "NMBEnded 2.5.26 ") != 0 && latest.count(pid)) {
        EXPECT_GE(ms, latest[pid]) << line << "\n" << Joined(lines);
      }
      latest[pid] = ms;
    }
    return lines;
  }

  // The text of the first line holding `part`, or "" when there is none.
  static std::string Find(const std::vector<std::string>& lines, const std::string& part) {
    // The first match wins and its prefix is dropped; "" means no line holds `part`, which
    // ExpectLine treats as missing.
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return TextOf(line);
    return std::string();
  }

  // Fails with the part and the whole log when no line holds the part.
  static void ExpectLine(const std::vector<std::string>& lines, const std::string& part) {
    EXPECT_NE(Find(lines, part), "") << "no line holds: " << part << "\n" << Joined(lines);
  }

  // The folder the program runs in, with a trailing backslash as the path concatenations here
  // need.
  std::string run_;
  // Holds the log and the recorder's URL file, apart from run_.
  std::string files_;
  // The log file NMB_LOG names, inside files_.
  std::string log_;
};

}  // namespace

// The recorder takes the browser's place and writes each opened page's address to urls.txt. The
// old folder holds NimBrel.exe and a file in "bin", so its deletion is logged file by file and
// folder by folder.
TEST_F(LogTest, InstallAndSuccessfulLogTheHeaderRowsRegistryDeletionsAndThePage) {
  RecorderAsBrowser browser(files_ + "urls.txt");
  const std::string install = ScratchDir("log install");
  const std::string old = ScratchDir("log old install");
  ASSERT_TRUE(WriteFileBytes(old + "NimBrel.exe", "x"));
  ASSERT_TRUE(CreateDirectoryA((old + "bin").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(old + "bin\\old.txt", "old"));
  // "sid_" and "aff_" carry blanks so the log shows the raw read (" S-1001 ") next to the trimmed
  // write ("S-1001").
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", kBase);
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", install);
  RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old);
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
  RegSetString(HKEY_LOCAL_MACHINE, kSupp, "sid_", " S-1001 ");
  RegSetString(HKEY_LOCAL_MACHINE, kSupp, "aff_", " 12 ");

  // The run has ended, but the page goes through the desktop's shell, so the test waits for the
  // recorder to see one address before reading the log.
  Run("/install /successful");
  ASSERT_EQ(browser.WaitForUrls(1).size(), 1u);
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());

  // The first line: time with offset, version, pid, Windows, both folders
  // and the command line as received.
  const std::string header = TextOf(lines[0]);
  // One run, one pid: every line later must carry this pid.
  const std::string pid = PidOf(lines[0]);
  EXPECT_EQ(header.compare(0, 25, "NMBEnded 2.5.26 started 2"), 0) << header;
  // The time runs from after "started " up to the first ';'.
  const size_t stamp = header.find("started ") + 8;
  const std::string time = header.substr(stamp, header.find(';') - stamp);
  // 29 characters, as in the example: 'T' at index 10, '.' at 19, the offset sign at 23 and ':' at
  // 26 are the positions checked next.
  ASSERT_EQ(time.size(), 29u) << time;  // 2025-03-01T09:05:07.042+01:00
  EXPECT_TRUE(time[10] == 'T' && time[19] == '.' && (time[23] == '+' || time[23] == '-') && time[26] == ':')
      << time;
  // Each field of the header, with the folders ending in their backslash and the command line
  // quoted as Windows passed it.
  for (const std::string& part :
       {"; pid " + pid + ";", std::string("; Windows "), "; program folder: " + run_ + ";",
        "; install folder: " + install + ";", "; command line: \"" + run_ + "NMBEnded.exe\" /install /successful"})
    EXPECT_NE(header.find(part), std::string::npos) << part << "\n" << header;
  // Lines from a single run only, so no second process wrote into this file.
  for (const std::string& line : lines) EXPECT_EQ(PidOf(line), pid) << line;
  // What came before the first line waited for it: the read of "id".
  EXPECT_NE(lines.size() > 1 ? lines[1].find("registry read HKCU\\Software\\Quorbel\\NimBrel \"id\"") : 0,
            std::string::npos);

  // Rows, registry reads and writes, deletions and the page, each matched as a substring anywhere
  // in the log.
  for (const std::string& part : std::vector<std::string>{
           "row 1 install: start", "row 1 install: end, took ", "row 2 successful: start",
           "row 2 successful: end, took ",
           "registry key HKLM\\Software\\Quorbel\\NimBrel\\SuppInfo: 2 values (\"",
           "registry read HKLM\\Software\\Quorbel\\NimBrel\\SuppInfo \"sid_\" = \" S-1001 \"",
           "registry write HKCU\\Software\\Quorbel\\NimBrel \"sid\" = \"S-1001\"",
           "registry write HKCU\\Software\\Quorbel\\NimBrel \"rc\" (scrambled, not shown)",
           "registry write HKCU\\Software\\Quorbel\\NimBrel \"rn\" (scrambled, not shown)",
           // SuppInfo made the machine-wide maker key: "mo" is not needed.
           "registry key HKLM\\Software\\Quorbel opened, \"mo\" left as it is",
           "registry key deleted: HKLM\\Software\\Quorbel\\NimBrel\\SuppInfo",
           "registry key deleted: HKLM\\Software\\Quorbel\\NimBrel",
           "registry value HKCU\\Software\\Quorbel\\NimBrel \"oldid\" deleted",
           "registry write HKCU\\Software\\Quorbel\\NimBrel \"firsttime\" = 1",
           "registry key HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NimBrel not there",
           "file deleted: " + old + "NimBrel.exe",
           "file deleted: " + old + "bin\\old.txt",
           "folder deleted: " + old + "bin",
           "folder deleted: " + old.substr(0, old.size() - 1),
           // An elevated run (every run under Wine) hands the page to the
           // desktop's shell, which starts the browser with its own rights.
           "page opened by the desktop's shell: " + std::string(kBase) + "?pc=42150&rc=12&sid=S-1001&ps=T&oc=11&mjv=2&mnv=5&bld=26&lang=en",
           "end of run, exit code 0",
       })
    ExpectLine(lines, part);
  // The scrambled values are named, never shown: not even at start-up,
  // when "rc" is missing.
  for (const std::string& line : lines)
    for (const char* name : {"\"rc\" =", "\"rn\" =", "\"rr\" =", "\"rt\" =", "\"rdi\" =", "\"rd\" ="})
      EXPECT_EQ(line.find(name), std::string::npos) << line;
  // The read of the missing "rc" at start-up also names the value only, and says the default was
  // used.
  ExpectLine(lines, "registry read HKCU\\Software\\Quorbel\\NimBrel \"rc\" (scrambled, not shown) (the default: no such value)");
  // The end line is the last one written, so nothing is logged after it.
  EXPECT_EQ(TextOf(lines.back()), "end of run, exit code 0");
  // The run left the install folder in place; the test removes it.
  RemoveTree(install);
}

// Runs the log code in this process, with NMB_LOG from SetUp. A line logged before the header is
// held and written after it; Lines then checks its time is not before the header's, and the 50 ms
// sleep must show between the held line and the next one.
TEST_F(LogTest, LinesHeldForTheFirstLineComeAfterItAndNotBeforeItInTime) {
  // In this process, as at start-up: a line before the first one (the
  // install folder is read first), and the first line a while later.
  nmb::OpenLog();
  ASSERT_TRUE(nmb::LogEnabled());
  nmb::Log("before the first line");
  Sleep(50);
  nmb::LogRunHeader("C:\\install", "NMBEnded.exe /install");
  nmb::Log("after the first line");
  const std::vector<std::string> lines = Lines();  // in time order, or it fails
  ASSERT_EQ(lines.size(), 3u) << Joined(lines);
  EXPECT_EQ(TextOf(lines[0]).compare(0, 24, "NMBEnded 2.5.26 started "), 0) << lines[0];
  EXPECT_EQ(TextOf(lines[1]), "before the first line");
  EXPECT_EQ(TextOf(lines[2]), "after the first line");
  EXPECT_GE(MillisecondsOf(lines[2]) - MillisecondsOf(lines[1]), 50u) << Joined(lines);
}

// The lambda builds the expected line: the 1-based position of the parameter and its masked text.
// "/closeapp -CLOSEAPP" names nothing, so case and a leading '-' do not matter for a switch; an
// empty argument still counts as one.
TEST_F(LogTest, EveryParameterThatRunsNothingIsNamedMaskedAsTheCommandLine) {
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", kBase);  // nothing listens: sendmail ends at once
  auto ignored = [](const char* position, const char* text) {
    return std::string("ignored parameter ") + position + ": \"" + text + "\" matches no switch";
  };
  struct Case {
    const char* arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {"/instal install /install:1 \"\" /closeapp",
       {ignored("1", "/instal"), ignored("2", "install"), ignored("3", "/install:1"), ignored("4", "")}},
      {"/closeapp -CLOSEAPP", {}},
      // The address is no switch, but it is sent.
      {"/sendmail someone@mail.example", {}},
      // Not sent with a third parameter: ignored, and masked like the rest.
      {"/sendmail someone@mail.example \"other one\"",
       {ignored("2", "s***@mail.example"), ignored("3", "o***")}},
      {"someone@mail.example /sendmail", {ignored("1", "s***@mail.example")}},
  };
  for (const Case& c : cases) {
    // A fresh log per case, so only this run's lines are counted.
    DeleteFileA(log_.c_str());
    Run(c.arguments);
    const std::vector<std::string> lines = Lines();
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (TextOf(line).compare(0, 18, "ignored parameter ") == 0) found.push_back(TextOf(line));
    EXPECT_EQ(found, c.lines) << c.arguments << "\n" << Joined(lines);
    // Masking keeps the first letter and the domain ("s***@mail.example"); a plain word keeps its
    // first letter ("o***"). No "omeone" anywhere proves no address got out whole.
    EXPECT_EQ(ReadFileBytes(log_).find("omeone"), std::string::npos) << Joined(lines);
  }
}

// Each case names an "oldid" and expects the line that says why that folder stayed.
TEST_F(LogTest, AnOldInstallFolderThatIsNotDeletedSaysWhy) {
  const std::string install = ScratchDir("log current");
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  // Folders that hold the product's program, so the guard decides.
  const std::string inWindows = std::string(windows) + "\\nmb-log-old";
  struct Case {
    std::string oldid;
    std::string line;
  } cases[] = {
      {windows, "old install folder: " + std::string(windows) + " holds no NimBrel.exe, kept"},
      {inWindows, "deletion refused: " + inWindows + ": is, holds or lies inside the Windows folder ("},
      {run_, "deletion refused: " + run_ +
                 ": is, holds or lies inside this program's folder or the install folder ("},
      {install + "sub", "deletion refused: " + install + "sub: is, holds or lies inside this program's folder"},
      // The letter e-acute of code page 1252 comes out as UTF-8.
      {"C:\\nmb-no-such-folder\\S\xE9\x63urit\xE9",
       "old install folder: C:\\nmb-no-such-folder\\S\xC3\xA9\x63urit\xC3\xA9 does not exist"},
      {install, "old install folder: the same as the install folder, kept"},
      {"", "old install folder: none named"},
  };
  // The sub folder of the install folder, and the one under the Windows folder, must exist before
  // NimBrel.exe is put in them.
  ASSERT_TRUE(CreateDirectoryA((install + "sub").c_str(), nullptr));
  CreateDirectoryA(inWindows.c_str(), nullptr);
  // The program itself in run_, so run_ is also this program's folder during the run.
  CopyBuilt("NMBEnded.exe", run_);
  for (const std::string& folder : {inWindows + "\\", run_, install + "sub\\"})
    ASSERT_TRUE(WriteFileBytes(folder + "NimBrel.exe", "x")) << folder;
  // The Windows folder holds no NimBrel.exe and is kept for that reason before the guard; the
  // other folders get one so the guard decides.
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", install);
  for (const Case& c : cases) {
    DeleteFileA(log_.c_str());
    // The empty case sets nothing and relies on the run before it having deleted "oldid", as the
    // install test's log shows a run does.
    if (!c.oldid.empty()) RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", c.oldid);
    Run("/install");
    ExpectLine(Lines(), c.line);
  }
  // Nothing named in the cases was deleted.
  EXPECT_TRUE(DirExists(windows));
  EXPECT_TRUE(FileExists(inWindows + "\\NimBrel.exe"));
  EXPECT_TRUE(FileExists(run_ + "NMBEnded.exe"));
  EXPECT_TRUE(DirExists(install + "sub"));
  // Removes what the test made under the Windows folder.
  DeleteFileA((inWindows + "\\NimBrel.exe").c_str());
  RemoveDirectoryA(inWindows.c_str());
  RemoveTree(install);
}

// "disp" is left in HKCU's maker key, so that key holds one value and is kept, while the HKLM
// maker key loses "mo" and then goes.
TEST_F(LogTest, RemoveAndDeleteLogTheKeysTheyDeleteAndTheScript) {
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
  RegSetString(HKEY_LOCAL_MACHINE, kMaker, "mo", "2");
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", kBase);
  Run("/remove /delete");
  const std::vector<std::string> lines = Lines();
  for (const std::string& part : {
           std::string("row 5 remove: start"),
           std::string("product window \"Quorbel Nim-Brel\": none open"),
           std::string("folder above the install folder: none, no script"),
           std::string("registry value HKLM\\Software\\Quorbel \"mo\" deleted"),
           std::string("registry key deleted: HKLM\\Software\\Quorbel"),
           std::string("registry key deleted: HKCU\\Software\\Quorbel\\NimBrel"),
           std::string("registry key HKCU\\Software\\Quorbel kept: it holds 1 value"),
           std::string("row 9 delete: start"),
           "script written: " + run_ + "NMBEnded.bat",
           "script started: \"" + SystemFolder() + "\\cmd.exe\" /d /c \"\"" + run_ + "NMBEnded.bat\"\"",
       })
    ExpectLine(lines, part);
  // The started script removes the program and then itself; waiting for both to go shows it ran.
  EXPECT_TRUE(WaitFor([&] { return !FileExists(run_ + "NMBEnded.exe") && !FileExists(run_ + "NMBEnded.bat"); }));
}

// The real request holds the full address; only the log masks it.
TEST_F(LogTest, SendmailShowsTheAddressOnlyMaskedAndTheRequestsOutcome) {
  DispatchServer server("log server");
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", server.Url("/php/disp0201.php"));
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
  Run("/sendmail someone@mail.example");
  const auto requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("&ead=someone@mail.example&"), std::string::npos) << requests[0];

  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  // Even the command line in the header shows the address masked.
  EXPECT_NE(lines[0].find("; command line: \"" + run_ + "NMBEnded.exe\" /sendmail s***@mail.example"),
            std::string::npos)
      << lines[0];
  for (const std::string& part : {
           std::string("row 8 sendmail: start"),
           std::string("sendmail address: s***@mail.example"),
           "request sent: GET " + server.Url("/php/disp0201.php") +
               "?pc=42150&rc=0&ps=T&oc=21&ead=s***@mail.example&mjv=2&mnv=5&bld=26&lang=en",
           std::string("download ended: HTTP 200 OK, 2 bytes read in 0 whole seconds, read limit reached: no"),
           std::string("request outcome: 2 bytes of answer, timed out: no"),
       })
    ExpectLine(lines, part);
  // Not one more letter of the address than its first, anywhere.
  EXPECT_EQ(ReadFileBytes(log_).find("omeone"), std::string::npos) << Joined(lines);
}

// Without the service, opening it fails with a Windows error. The server's port is closed when it
// leaves its scope, so the send gets no answer.
TEST_F(LogTest, WindowsErrorsComeWithTheirNumberAndText) {
  RemoveService("Messenger");
  // A port nothing listens on: the server's, once it is gone.
  std::string closed;
  {
    DispatchServer server("log server");
    closed = server.Url("/php/disp0201.php");
  }
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", closed);
  Run("/stopmessenger");
  Run("/sendmail a@b.example");
  const std::vector<std::string> lines = Lines();
  const std::string service = Find(lines, "service Messenger not opened: Windows error 1060 (");
  EXPECT_NE(service, "") << Joined(lines);
  EXPECT_EQ(service.find("(no text)"), std::string::npos) << service;
  EXPECT_GT(service.size(), std::string("service Messenger not opened: Windows error 1060 (x)").size()) << service;
  const std::string request = Find(lines, "download: the URL did not open: Windows error 120");
  EXPECT_NE(request, "") << Joined(lines);
  ExpectLine(lines, "request outcome: 0 bytes of answer, timed out: yes");
}

// run_ is made the install folder ("id" without the trailing backslash), so an elevated run loads
// the language library from it.
TEST_F(LogTest, AServiceStopLogsTheQuestionItsAnswerAndEveryWaitPass) {
  // The program in its install folder: the only place an elevated run
  // loads the language library from.
  const std::string install = run_;
  CopyBuilt("language.dll", install);
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", install.substr(0, install.size() - 1));
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
  StandInService service("--mode stop --stop-ms 600 --hint 200");
  ASSERT_TRUE(service.ok());
  // A helper process started before the run to press "&Yes" on the information dialog; the log
  // then shows answer 6.
  HANDLE answer = StartProcess("\"" + BinDir() + "messengerctl.exe\" answer Information &Yes 30000");
  ASSERT_NE(answer, nullptr);
  // A longer time limit, since the stop waits on the service.
  Run("/stopmessenger", 60000);
  WaitForSingleObject(answer, 10000);
  CloseHandle(answer);
  const std::vector<std::string> lines = Lines();
  for (const std::string& part : {
           "language library loaded: " + install + "language.dll",
           std::string("language library export ExtractUTF8 called"),
           std::string("service Messenger: state 4 (running)"),
           std::string("dialog shown: information, text 1202, buttons Yes and No"),
           std::string("dialog answered: 6 (Yes)"),
           // No skin in the install folder: the error and its text.
           "skin file not opened: " + install + "NMB_Wait.skn: Windows error 2 (",
           std::string("wait form shown"),
           std::string("service stop control sent: state 3 (stop pending)"),
           std::string("service stop wait pass 1: check point "),
           std::string("service start type set to manual, display name \"Messenger\""),
           std::string("service stop ended with the service stopped"),
           std::string("wait form closed"),
       })
    ExpectLine(lines, part);
  // The run set the service to start on demand, as its log line says.
  EXPECT_EQ(service.Facts().startType, static_cast<DWORD>(SERVICE_DEMAND_START));
}

TEST_F(LogTest, ConcurrentRunsAndAReaderShareTheFileLineByLine) {
  // A reader that holds the file open the whole time, as a support tool
  // following the log would.
  ASSERT_TRUE(WriteFileBytes(log_, ""));
  // Opened with every share mode and held over all four runs, so the runs must open the log while
  // a reader has it.
  HANDLE reader = CreateFileA(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  CopyBuilt("NMBEnded.exe", run_);
  std::vector<HANDLE> runs;
  // Four runs at once of the same program, all writing the same file.
  for (int i = 0; i < 4; ++i) runs.push_back(StartProcess("\"" + run_ + "NMBEnded.exe\" /closeapp /stopmessenger"));
  for (HANDLE run : runs) {
    ASSERT_NE(run, nullptr);
    // Each run must end within 30 s with exit code 0; the code starts at 1 so a failed query does
    // not pass.
    EXPECT_EQ(WaitForSingleObject(run, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(run, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(run);
  }
  CloseHandle(reader);
  // Lines also checks that every line is whole and in order per run, so interleaving happened only
  // between lines.
  const std::vector<std::string> lines = Lines();
  std::vector<std::string> pids;
  // Distinct pids in first-seen order; four runs alive together cannot share a pid.
  for (const std::string& line : lines)
    if (std::find(pids.begin(), pids.end(), PidOf(line)) == pids.end()) pids.push_back(PidOf(line));
  ASSERT_EQ(pids.size(), 4u) << Joined(lines);
  for (const std::string& pid : pids) {
    std::vector<std::string> own;
    for (const std::string& line : lines)
      if (PidOf(line) == pid) own.push_back(TextOf(line));
    // Each run has its own header, its closeapp row and its end line, however the lines
    // interleave.
    ASSERT_GE(own.size(), 3u);
    EXPECT_EQ(own.front().compare(0, 16, "NMBEnded 2.5.26 "), 0) << own.front();
    EXPECT_EQ(own.back(), "end of run, exit code 0");
    EXPECT_NE(std::find(own.begin(), own.end(), "row 4 closeapp: start"), own.end()) << Joined(own);
  }
}

TEST_F(LogTest, AFileTheLogCannotUseLeavesTheRunAsWithoutIt) {
  // Searches from Z down to D for a letter with no drive behind it.
  char drive = 0;
  for (char d = 'Z'; d >= 'D' && !drive; --d)
    if (GetDriveTypeA((std::string(1, d) + ":\\").c_str()) == DRIVE_NO_ROOT_DIR) drive = d;
  ASSERT_NE(drive, 0) << "no free drive letter";
  const std::string folder = files_ + "folder.log";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string readOnly = files_ + "read-only.log";
  ASSERT_TRUE(WriteFileBytes(readOnly, "kept\r\n"));
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  // A path on that letter cannot be opened, since no drive is there.
  const std::string missingDrive = std::string(1, drive) + ":\\nmbended.log";
  // Only a text file: the lines hold registry texts, which must never
  // become a script or a setting.
  const std::string script = files_ + "nmbended.cmd";
  // A folder on the way that is a link: the log would land where it leads
  // (here a folder under the Windows folder).
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string linkTarget = std::string(windows) + "\\nmb-log-target";
  // An existing target from an earlier run is accepted.
  ASSERT_TRUE(CreateDirectoryA(linkTarget.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MakeUnixLink(linkTarget, files_ + "linked"));
  // A pipe: the name is refused before anything is opened, so nobody
  // connects to it.
  const std::string pipeName = "\\\\.\\pipe\\nmb-log-test.log";
  // A nonblocking inbound pipe that waits for a client; ConnectNamedPipe later tells whether
  // anyone connected.
  HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0,
                                 nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // The same file named in ways the log turns down: a relative name, a drive-relative one
  // ("C:nmbended.log"), a device name, a ".." step, a trailing dot, a stream, the "\\?\" and
  // "\\.\" prefixes, and forward slashes.
  const std::string full = files_ + "nmbended.log";
  const std::string refusedNames[] = {
      folder, readOnly, missingDrive, script, files_ + "linked\\nmbended.log", pipeName,
      "\\\\127.0.0.1\\share\\nmbended.log", "\\\\?\\" + full, "\\\\.\\" + full, "nmbended.log",
      full.substr(0, 2) + "nmbended.log", files_ + "NUL.log", files_ + "sub\\..\\nmbended.log", full + ".",
      files_ + "nmbended.log:stream.txt", "C:/" + full.substr(3)};
  // "aff_" is set again because each install deletes it, and CleanProductRegistry clears the keys
  // between runs.
  for (const std::string& path : refusedNames) {
    SetEnvironmentVariableA("NMB_LOG", path.c_str());
    RegSetString(HKEY_LOCAL_MACHINE, kSupp, "aff_", "12");
    Run("/install");
    // The run did its work as it would without the variable.
    std::string rc;
    // The install still wrote "rc", which unscrambles to the "12" from "aff_", and deleted the
    // machine-wide product key.
    EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, kProduct, "rc", &rc)) << path;
    EXPECT_EQ(nmb::UnscrambleText(nmb::ScrambleKey, rc), "12") << path;
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProduct)) << path;
    CleanProductRegistry();
  }
  // Nothing was created inside the folder that NMB_LOG named.
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  int entries = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (std::string(entry.cFileName) != "." && std::string(entry.cFileName) != "..") ++entries;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  // Counts every entry but "." and "..", so a log file placed in the folder would show.
  EXPECT_EQ(entries, 0);
  EXPECT_EQ(ReadFileBytes(readOnly), "kept\r\n");
  EXPECT_FALSE(FileExists(missingDrive));
  EXPECT_FALSE(FileExists(script));
  EXPECT_FALSE(FileExists(linkTarget + "\\nmbended.log"));
  // Any spelling that reached the real file would have made it exist.
  EXPECT_FALSE(FileExists(full)) << "no other spelling of the name reached the file";
  // Without a client, a nonblocking ConnectNamedPipe fails with ERROR_PIPE_LISTENING;
  // ERROR_PIPE_CONNECTED would mean the run opened the pipe.
  EXPECT_FALSE(ConnectNamedPipe(pipe, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING)) << "a client connected to the pipe";
  CloseHandle(pipe);
  RemoveUnixLink(files_ + "linked");
  RemoveDirectoryA(linkTarget.c_str());
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(LogTest, WithoutTheVariableNothingIsWrittenAnywhere) {
  // GetTempPathA returns the length, which sizes the string; the folder keeps its trailing
  // backslash.
  char temp[MAX_PATH];
  const std::string tempFolder(temp, GetTempPathA(MAX_PATH, temp));
  char current[MAX_PATH];
  const std::string currentFolder(current, GetCurrentDirectoryA(MAX_PATH, current));
  // A sorted listing of name, low size word and low write-time word, so a new, grown or rewritten
  // file changes it.
  auto listing = [](const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(std::string(entry.cFileName) + " " + std::to_string(entry.nFileSizeLow) + " " +
                      std::to_string(entry.ftLastWriteTime.dwLowDateTime));
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  };
  CopyBuilt("NMBEnded.exe", run_);
  // "aff_" and a missing old folder make the run do the work that would log.
  RegSetString(HKEY_LOCAL_MACHINE, kSupp, "aff_", "12");
  RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", "C:\\nmb-no-such-folder");
  // Unset first, then set but empty: neither may write a log.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SetEnvironmentVariableA("NMB_LOG", value);
    const auto tempBefore = listing(tempFolder);
    const auto currentBefore = listing(currentFolder);
    const auto filesBefore = listing(files_);
    Run("/install /stopmessenger");
    EXPECT_EQ(listing(tempFolder), tempBefore);
    EXPECT_EQ(listing(currentFolder), currentBefore);
    EXPECT_EQ(listing(files_), filesBefore);
    // The run folder holds ".", ".." and the program only: no log or other file was left there.
    EXPECT_EQ(listing(run_).size(), 3u);  // ".", ".." and NMBEnded.exe
  }
}
