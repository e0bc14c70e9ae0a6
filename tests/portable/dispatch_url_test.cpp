// Dispatch request text: key order, separators, encoding and the base.
#include <gtest/gtest.h>

#include "app/DispatchUrl.h"
#include "net/WholeSeconds.h"

using namespace nmb;

namespace {

// The request is composed in two halves, the dispatch values and the operation suffix, and sent as
// their concatenation.
std::string Url(int32_t rc, const std::string& pc, const DispatchValues& v, const std::string& op,
                const std::string& address, const std::string& lang) {
  return ComposeDispatchURL(rc, pc, v) + ComposeRequestSuffix(op, address, lang);
}

}  // namespace

TEST(DispatchUrl, WorkedExampleComesOutExactly) {
  DispatchValues v;
  v.cd = "A1";
  v.mo = "2";
  // With no disp set, the default base is used. The suffix adds ps=T and the version keys mjv, mnv
  // and bld before lang, and no ead appears for operation "11".
  EXPECT_EQ(Url(7, "42150", v, "11", "", "en"),
            DefaultDispatchBase() + "?pc=42150&rc=7&cd=A1&mo=2&ps=T&oc=11&mjv=2&mnv=5&bld=26&lang=en");
}

TEST(DispatchUrl, KeyOrderSeparatorsAndSkippedValues) {
  const std::string base = "http://127.0.0.1:8/d.php";
  DispatchValues all;
  all.disp = base;
  all.cd = "c";
  all.dcc = "dc";
  all.drc = "dr";
  all.mo = "2";
  all.sid = "s";
  DispatchValues onlySid;
  onlySid.disp = base;
  onlySid.sid = "S9";
  DispatchValues withQuery;
  withQuery.disp = "HTTPS://h.example/p?x=1";

  struct Case {
    int32_t rc;
    const char* pc;
    // A reference member lets the table name the three value sets built above without copying
    // them; those sets outlive the loop.
    const DispatchValues& values;
    const char* expected;
  } cases[] = {
      {7, "42150", all, "http://127.0.0.1:8/d.php?pc=42150&rc=7&cd=c&dcc=dc&drc=dr&mo=2&sid=s"},
      {-3, "42150", onlySid, "http://127.0.0.1:8/d.php?pc=42150&rc=-3&sid=S9"},
      {0, "", onlySid, "http://127.0.0.1:8/d.php?rc=0&sid=S9"},
      {INT32_MIN, "", withQuery, "HTTPS://h.example/p?x=1?rc=-2147483648"},
  };
  // Keys follow a fixed order and unset values are left out. An empty pc drops its key, while rc
  // is always written with its sign. A base that already holds a query is kept whole, and "?" is
  // still appended.
  for (const Case& c : cases) EXPECT_EQ(ComposeDispatchURL(c.rc, c.pc, c.values), c.expected);
}

TEST(DispatchUrl, SuffixPlacesAddressOnlyForSendmailAndEndsWithLang) {
  EXPECT_EQ(ComposeRequestSuffix("21", "a@b.example", "de"),
            "&ps=T&oc=21&ead=a@b.example&mjv=2&mnv=5&bld=26&lang=de");
  EXPECT_EQ(ComposeRequestSuffix("2", "a@b.example", ""), "&ps=T&oc=2&mjv=2&mnv=5&bld=26&lang=");
  // Of the operation codes shown, "21" carries ead even when the address is empty, and "2" leaves
  // it out. An empty language still writes "lang=".
  EXPECT_EQ(ComposeRequestSuffix("21", "", "en"), "&ps=T&oc=21&ead=&mjv=2&mnv=5&bld=26&lang=en");
}

TEST(DispatchUrl, ValuesCannotAddQueryKeys) {
  struct Case {
    std::string value;
    std::string encoded;
  } cases[] = {
      {"x@y.example&oc=2", "x@y.example%26oc%3D2"},
      {"a b+c%d#e?f\"g", "a%20b%2Bc%25d%23e%3Ff%22g"},
      {"first.last-1_x~@mail.example", "first.last-1_x~@mail.example"},
      {"!*'(),;:/", "!*'(),;:/"},
      {std::string("\r\n\0\x7f\x80\xff", 6), "%0D%0A%00%7F%80%FF"},
      {"", ""},
  };
  // Letters, digits and the marks in the third and fourth cases stay as they are. Every other
  // byte, including controls and bytes above 127, becomes % followed by two upper-case hex digits.
  for (const Case& c : cases) EXPECT_EQ(EncodeQueryValue(c.value), c.encoded) << c.value;

  DispatchValues v;
  v.cd = "1&rc=99";
  v.sid = "s=1";
  // Every value is encoded, so ampersands and equals signs inside cd, sid, the address and the
  // language cannot start a new key.
  EXPECT_EQ(Url(5, "42150", v, "21", "x@y.example&oc=2", "en&x=1"),
            DefaultDispatchBase() +
                "?pc=42150&rc=5&cd=1%26rc%3D99&sid=s%3D1&ps=T&oc=21&ead=x@y.example%26oc%3D2&mjv=2&mnv=5&bld=26"
                "&lang=en%26x%3D1");
}

TEST(DispatchUrl, OnlyHttpBasesAreUsed) {
  const std::string fallback = DefaultDispatchBase();
  EXPECT_EQ(fallback.rfind("http://", 0), 0u);
  EXPECT_EQ(fallback.substr(fallback.size() - 17), "/php/disp0201.php");
  struct Case {
    const char* disp;
    bool kept;
  } cases[] = {
      {"http://127.0.0.1:1/x", true},   {"HTTP://h.example/", true},  {"hTtPs://h.example/p?q=1", true},
      {"", false},                      {"C:\\Windows\\notepad.exe", false},
      {"file:///C:/x.exe", false},      {"calc.exe", false},          {" http://h.example/", false},
      {"http:/h.example", false},       {"https:", false},            {"mailto:x@y.example", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DispatchBaseOrDefault(c.disp), c.kept ? std::string(c.disp) : fallback) << c.disp;
}

TEST(WholeSecondsBetween, AbsoluteAndTruncated) {
  // Times are in days, so one second is 1/86400 and 2.0 days is 172800 seconds. The difference is
  // taken as an absolute value and truncated.
  const double second = 1.0 / 86400.0;
  const double t = 45000.25;
  EXPECT_EQ(WholeSecondsBetween(t, t), 0);
  EXPECT_EQ(WholeSecondsBetween(t, t + 4.999 * second), 4);
  EXPECT_EQ(WholeSecondsBetween(t, t + 5.001 * second), 5);
  // A clock moved back counts the same as one moved forward.
  EXPECT_EQ(WholeSecondsBetween(t + 6.5 * second, t), 6);
  EXPECT_EQ(WholeSecondsBetween(t, t + 2.0), 172800);
}
