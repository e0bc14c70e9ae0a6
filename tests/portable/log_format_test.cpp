// The diagnostic log's text: masked addresses, the time stamp, the line
// layout, numbers, and the command line as the log shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Switches.h"
#include "common/LogFormat.h"

using namespace nmb;

TEST(MaskAddress, KeepsTheFirstCharacterAndTheDomainOnly) {
  struct Case {
    const char* address;
    const char* masked;
  } cases[] = {
      {"someone@mail.example", "s***@mail.example"},
      {"a@b.example", "a***@b.example"},
      {"@mail.example", "***@mail.example"},              // nothing before the "@"
      {"someone", "s***"},                                // no "@": nothing of the rest
      {"someone@", "s***@"},                              // no domain
      {"\"a@b\"@mail.example", "\"***@mail.example"},     // several "@": the last one ends the local part
      {"x@y@z.example", "x***@z.example"},
      {"@", "***@"},
      {"", ""},
      {"\xC3\xA9mile@mail.example", "\xC3\xA9***@mail.example"},         // a whole two-byte letter
      {"\xE2\x82\xAC" "x@mail.example", "\xE2\x82\xAC***@mail.example"},  // a whole three-byte letter
      {"\xC3@mail.example", "\xC3***@mail.example"},                      // a broken sequence: one byte
      {"x@y.example&oc=2", "x***@y.example&oc=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskAddress(c.address), c.masked) << c.address;
}

TEST(MaskAddress, NeverShowsMoreThanOneCharacterOfTheLocalPart) {
  for (const char* address : {"secret@mail.example", "secret", "se@cret@mail.example", "\"secret\"@x"}) {
    const std::string masked = MaskAddress(address);
    EXPECT_EQ(masked.find("ecret"), std::string::npos) << address << " -> " << masked;
  }
}

TEST(FormatIso8601, DateTimeMillisecondsAndOffset) {
  LogTime t;
  t.year = 2025;
  t.month = 3;
  t.day = 1;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  t.millisecond = 42;
  struct Case {
    int offset;
    const char* text;
  } cases[] = {
      {60, "2025-03-01T09:05:07.042+01:00"},  {0, "2025-03-01T09:05:07.042+00:00"},
      {-210, "2025-03-01T09:05:07.042-03:30"}, {345, "2025-03-01T09:05:07.042+05:45"},
      {-720, "2025-03-01T09:05:07.042-12:00"}, {840, "2025-03-01T09:05:07.042+14:00"},
  };
  for (const Case& c : cases) {
    t.offsetMinutes = c.offset;
    EXPECT_EQ(FormatIso8601(t), c.text);
  }
}

TEST(FormatLogLine, ProcessIdMillisecondsTextAndOneLineBreak) {
  EXPECT_EQ(FormatLogLine(1234, 0, "start"), "[1234 +0 ms] start\r\n");
  EXPECT_EQ(FormatLogLine(7, 123456, ""), "[7 +123456 ms] \r\n");
  // A value with line breaks stays on its line.
  EXPECT_EQ(FormatLogLine(7, 5, "a\r\nb\nc"), "[7 +5 ms] a\\r\\nb\\nc\r\n");
}

TEST(AppendLogPart, NumbersInDecimalAndBooleansAsWords) {
  std::string line;
  AppendLogPart(line, 0);
  line += ' ';
  AppendLogPart(line, -5);
  line += ' ';
  AppendLogPart(line, INT64_MIN);
  line += ' ';
  AppendLogPart(line, UINT64_MAX);
  line += ' ';
  AppendLogPart(line, 4294967295u);
  line += ' ';
  AppendLogPart(line, true);
  line += ' ';
  AppendLogPart(line, false);
  EXPECT_EQ(line, "0 -5 -9223372036854775808 18446744073709551615 4294967295 yes no");
}

TEST(MaskCommandLine, MasksTheAddressOfSendmailOnly) {
  struct Case {
    const char* received;
    const char* logged;
  } cases[] = {
      {"NMBEnded.exe /sendmail someone@mail.example", "NMBEnded.exe /sendmail s***@mail.example"},
      {"\"C:\\a b\\NMBEnded.exe\"  -SENDMAIL   \"some one@mail.example\"",
       "\"C:\\a b\\NMBEnded.exe\"  -SENDMAIL   \"s***@mail.example\""},
      // The address before the switch: parameter 2 is sent, but this one is
      // an address all the same.
      {"NMBEnded.exe someone@mail.example /sendmail", "NMBEnded.exe s***@mail.example /sendmail"},
      // Too many parameters: nothing is sent, but nothing shows in the clear.
      {"NMBEnded.exe /sendmail someone@mail.example /delete other@x.example",
       "NMBEnded.exe /sendmail s***@mail.example /delete o***@x.example"},
      {"NMBEnded.exe /sendmail some\"one\"@mail.example", "NMBEnded.exe /sendmail \"s***@mail.example\""},
      {"NMBEnded.exe /sendmail \"\"", "NMBEnded.exe /sendmail \"\""},
      {"NMBEnded.exe /sendmail", "NMBEnded.exe /sendmail"},
      // Without sendmail the line is as received.
      {"NMBEnded.exe /install someone@mail.example", "NMBEnded.exe /install someone@mail.example"},
      {"NMBEnded.exe /sendmailx someone@mail.example", "NMBEnded.exe /sendmailx someone@mail.example"},
      {"someone@mail.example", "someone@mail.example"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskCommandLine(c.received), c.logged) << c.received;
}

TEST(IgnoredParameters, WhatMatchesNoSwitchAndIsNotTheAddressSent) {
  struct Case {
    std::vector<std::string> parameters;
    std::vector<size_t> ignored;
  } cases[] = {
      {{"NMBEnded.exe"}, {}},
      {{"NMBEnded.exe", "/install", "-CLOSEAPP"}, {}},
      {{"NMBEnded.exe", "/instal", "install", "/install:1", "/INSTALL", ""}, {1, 2, 3, 5}},
      {{"NMBEnded.exe", "/", "-", "//install"}, {1, 2, 3}},
      // Exactly two parameters: the second is the address, switch or not.
      {{"NMBEnded.exe", "/sendmail", "a@b.example"}, {}},
      {{"NMBEnded.exe", "/sendmail", "/install"}, {}},
      {{"NMBEnded.exe", "a@b.example", "/sendmail"}, {1}},
      // Any other count: nothing is sent, so the address is ignored too.
      {{"NMBEnded.exe", "/sendmail", "a@b.example", "extra"}, {2, 3}},
      {{"NMBEnded.exe", "/sendmail", "a@b.example", "/delete"}, {2}},
      {{"NMBEnded.exe", "/sendmailx", "a@b.example"}, {1, 2}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& p : c.parameters) line += " [" + p + "]";
    EXPECT_EQ(IgnoredParameters(c.parameters), c.ignored) << line;
  }
}

TEST(LogMasksParameters, WheneverSendmailIsPresentAsTheCommandLineIs) {
  struct Case {
    const char* commandLine;
    bool masks;
  } cases[] = {
      {"NMBEnded.exe /sendmail a@b.example", true},
      {"NMBEnded.exe a@b.example extra -SendMail", true},
      {"NMBEnded.exe /sendmailx a@b.example", false},
      {"NMBEnded.exe /install a@b.example", false},
      {"/sendmail a@b.example", false},  // the program's path is no parameter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogMasksParameters(SplitCommandLine(c.commandLine)), c.masks) << c.commandLine;
    // The same rule as the logged command line's.
    EXPECT_EQ(MaskCommandLine(c.commandLine) != c.commandLine, c.masks) << c.commandLine;
  }
}
