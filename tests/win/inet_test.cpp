// The download engine against the loopback server: byte-exact bodies, the
// status texts, the flags, the callback, the read limit and the wait bound.
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <vector>

#include "net/InetDownloads.h"
#include "support/DispatchServerSupport.h"
#include "support/TestSupport.h"

using namespace nmb;
using namespace nmbtest;

namespace {

class InetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DownloadAbort = false;
    dir_ = ScratchDir("inet");
  }
  void TearDown() override { DownloadAbort = false; }

  DispatchServer server_;
  std::string dir_;
};

// Port 1 on the loopback: nothing listens there, the connection is refused.
std::string ClosedPortUrl() { return "http://127.0.0.1:1/nothing"; }

}  // namespace

TEST_F(InetTest, BodiesWithZeroBytesArriveExactlyInEveryMode) {
  const std::string url = server_.Url("/bytes?n=3000");
  const std::string expected = PatternBytes(3000);
  bool timedOut = true;

  EXPECT_EQ(DownloadUrl(url, "", false, nullptr, timedOut), expected);
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(DownloadBusy);
  EXPECT_EQ(DownloadedBytes, 3000);

  timedOut = true;
  EXPECT_EQ(RunDownload(url, "", false, nullptr, timedOut, true), expected);
  EXPECT_FALSE(timedOut);

  const std::string file = dir_ + "body.bin";
  for (bool threaded : {false, true}) {
    WriteFileBytes(file, "old content that must go, longer than nothing");
    timedOut = true;
    EXPECT_EQ(RunDownload(url, file, false, nullptr, timedOut, threaded), "0") << threaded;
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(ReadFileBytes(file), expected) << threaded;
  }

  const auto requests = server_.WaitForRequests(4);
  ASSERT_EQ(requests.size(), 4u);
  for (const std::string& line : requests) EXPECT_EQ(line, "GET /bytes?n=3000 HTTP/1.1\tQuorbelShield");
}

TEST_F(InetTest, EmptyBodyCountsAsNoResultOnlyForTheWorker) {
  const std::string url = server_.Url("/empty");
  bool timedOut = true;
  EXPECT_EQ(DownloadUrl(url, "", false, nullptr, timedOut), "");
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(DownloadBusy);

  timedOut = false;
  EXPECT_EQ(RunDownload(url, "", false, nullptr, timedOut, true), "");
  EXPECT_TRUE(timedOut);

  const std::string file = dir_ + "empty.bin";
  WriteFileBytes(file, "stale");
  timedOut = true;
  EXPECT_EQ(RunDownload(url, file, false, nullptr, timedOut, true), "0");
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(ReadFileBytes(file), "");
}

TEST_F(InetTest, CallbackRunsBeforeTheUrlOpensAndBeforeEveryRead) {
  // 2100 bytes come in reads of 1025, 1025 and 50, then a read of 0.
  std::vector<int32_t> seen;
  const TDownloadCallback record = [&] { seen.push_back(DownloadedBytes); };
  bool timedOut = true;
  DownloadedBytes = 777;
  EXPECT_EQ(DownloadUrl(server_.Url("/bytes?n=2100"), "", true, record, timedOut), PatternBytes(2100));
  EXPECT_EQ(seen, (std::vector<int32_t>{777, 0, 1025, 2050, 2100}));

  // The second download starts counting from 0 again; the flag false means
  // the callback is never called.
  seen.clear();
  EXPECT_EQ(DownloadUrl(server_.Url("/bytes?n=10"), "", true, record, timedOut), PatternBytes(10));
  EXPECT_EQ(seen, (std::vector<int32_t>{2100, 0, 10}));
  seen.clear();
  DownloadUrl(server_.Url("/bytes?n=10"), "", false, record, timedOut);
  EXPECT_TRUE(seen.empty());

  // The connect time-out is left as the process-wide default.
  DWORD timeout = 0, size = sizeof timeout;
  ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, &size));
  EXPECT_EQ(timeout, 5000u);

  // On the worker the callback runs on the worker's thread.
  DWORD callbackThread = 0;
  RunDownload(server_.Url("/bytes?n=10"), "", true, [&] { callbackThread = GetCurrentThreadId(); }, timedOut, true);
  EXPECT_NE(callbackThread, 0u);
  EXPECT_NE(callbackThread, GetCurrentThreadId());
}

TEST_F(InetTest, AbortStopsBeforeTheUrlOrAfterTheCurrentRead) {
  bool timedOut = true;
  DownloadAbort = true;
  const std::string file = dir_ + "aborted.bin";
  EXPECT_EQ(DownloadUrl(server_.Url("/bytes?n=10"), file, false, nullptr, timedOut), "");
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(DownloadBusy);
  EXPECT_EQ(RunDownload(server_.Url("/bytes?n=10"), "", false, nullptr, timedOut, true), "");
  EXPECT_TRUE(timedOut);

  // Set from the callback after the first chunk is in: that read is kept.
  DownloadAbort = false;
  int calls = 0;
  const auto abortAfterFirstRead = [&] {
    if (++calls == 3) DownloadAbort = true;
  };
  EXPECT_EQ(DownloadUrl(server_.Url("/bytes?n=3000"), "", true, abortAfterFirstRead, timedOut),
            PatternBytes(3000).substr(0, 2050));
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(DownloadBusy);
  DownloadAbort = false;
  calls = 0;
  EXPECT_EQ(DownloadUrl(server_.Url("/bytes?n=3000"), file, true, abortAfterFirstRead, timedOut), "0");
  EXPECT_EQ(ReadFileBytes(file), PatternBytes(3000).substr(0, 2050));
  DownloadAbort = false;

  // Only the two downloads that got past the flag reached the server.
  EXPECT_EQ(server_.WaitForRequests(2).size(), 2u);
}

TEST_F(InetTest, FailuresGiveTheirStatusAndFlags) {
  struct Case {
    const char* what;
    std::string url;
    std::string file;
    bool threaded;
    const char* result;
    bool timedOut;
    bool busyAfter;
  } cases[] = {
      {"refused, file", ClosedPortUrl(), dir_ + "f1.bin", false, "URL failed", false, true},
      {"refused, text", ClosedPortUrl(), "", false, "", false, true},
      {"refused, worker text", ClosedPortUrl(), "", true, "", true, true},
      {"refused, worker file", ClosedPortUrl(), dir_ + "f2.bin", true, "URL failed", false, true},
      {"unresolved host", "http://no-such-host.invalid/x", dir_ + "f3.bin", false, "URL failed", false, true},
      {"not a URL", "C:\\Windows\\notepad.exe", dir_ + "f4.bin", false, "URL failed", false, true},
      {"output folder missing", server_.Url("/bytes?n=10"), dir_ + "missing\\f.bin", false, "", true, true},
      {"output folder missing, worker", server_.Url("/bytes?n=10"), dir_ + "missing\\f.bin", true, "", true,
       true},
  };
  for (const Case& c : cases) {
    DownloadBusy = false;
    bool timedOut = !c.timedOut;
    EXPECT_EQ(RunDownload(c.url, c.file, false, nullptr, timedOut, c.threaded), c.result) << c.what;
    EXPECT_EQ(timedOut, c.timedOut) << c.what;
    EXPECT_EQ(DownloadBusy, c.busyAfter) << c.what;
  }
  // Neither download with a missing output folder sent its request.
  Sleep(200);
  EXPECT_TRUE(server_.Requests().empty());

  // A server that closes without answering: WinInet here takes that as an
  // empty answer, elsewhere as a URL that did not open; either way the
  // download ends at once with nothing.
  const std::string file = dir_ + "closed.bin";
  bool timedOut = true;
  const std::string status = DownloadUrl(server_.Url("/close"), file, false, nullptr, timedOut);
  EXPECT_TRUE(status == "0" || status == "URL failed") << status;
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(ReadFileBytes(file), "");
}

TEST_F(InetTest, ReadLoopStopsFiveWholeSecondsAfterTheStart) {
  // One full chunk a second for 9 s: the pass that starts at 5 s stops.
  bool timedOut = false;
  const std::string body = DownloadUrl(server_.Url("/trickle?chunks=9&size=1025&ms=1000"), "", false, nullptr, timedOut);
  EXPECT_TRUE(timedOut);
  EXPECT_GE(body.size(), 3u * 1025);
  EXPECT_LE(body.size(), 6u * 1025);
  EXPECT_FALSE(DownloadBusy);

  // Headers after 5.5 s: the first pass finds the limit reached, nothing is
  // read, and file mode still reports "0".
  const std::string file = dir_ + "late.bin";
  EXPECT_EQ(DownloadUrl(server_.Url("/delay?ms=5500"), file, false, nullptr, timedOut), "0");
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(ReadFileBytes(file), "");
}

TEST_F(InetTest, WorkerWaitGivesUpAfterSevenSeconds) {
  for (const char* path : {"/hang?ms=20000", "/silent?ms=20000"}) {
    bool timedOut = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunDownload(server_.Url(path), "", false, nullptr, timedOut, true), "") << path;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(timedOut) << path;
    EXPECT_GE(seconds, 6.5) << path;
    EXPECT_LT(seconds, 15.0) << path;
  }
  // The workers left behind still hold their requests; a new download works.
  bool timedOut = true;
  EXPECT_EQ(RunDownload(server_.Url("/bytes?n=5"), "", false, nullptr, timedOut, true), PatternBytes(5));
  EXPECT_FALSE(timedOut);
}
