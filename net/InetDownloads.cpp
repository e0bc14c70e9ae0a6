/*
 * Downloads a URL through WinInet into a string or into a file, either inline or on a worker
 * thread, and publishes progress through three process-wide atomics. Perform does the work.
 * DownloadUrl maps its outcome onto timedOut, and TDownloadThread runs Perform on a thread that is
 * created suspended and resumed by Start. RunDownload waits up to 7 seconds for the worker. If the
 * worker is still running, ownership passes to the thread, and an atomic exchange decides which
 * side deletes the object. In file mode the text returned is a status; otherwise it is the body.
 */
#include "net/InetDownloads.h"

#include <windows.h>
#include <wininet.h>

#include "common/Log.h"
#include "common/WinHandles.h"

namespace nmb {

// Reset each time a read loop starts, then raised by each chunk one pass after it is read.
// DownloadBusy is set when Perform starts and cleared after a read loop ends.
std::atomic<int32_t> DownloadedBytes{0};
std::atomic<bool> DownloadBusy{false};
std::atomic<bool> DownloadAbort{false};

namespace {

// Both the buffer size and the size asked for in each read.
constexpr DWORD kReadSize = 1025;
constexpr DWORD kConnectTimeoutMs = 5000;
// The loop stops once more than this many whole seconds have passed, on a
// tick count that no change of the clock moves.
constexpr ULONGLONG kReadLimitSeconds = 4;
constexpr DWORD kWorkerWaitMs = 7000;
// INTERNET_FLAG_RELOAD fetches from the server instead of the cache;
// INTERNET_FLAG_EXISTING_CONNECT reuses an open connection.
constexpr DWORD kOpenUrlFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT;  // 0xA0000000

struct DownloadOutcome {
  std::string result;
  bool limitReached = false;
  bool failed = false;  // an error ended the work
};

// The server's status line, for the diagnostic log only.
std::string HttpStatus(HINTERNET request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  // HTTP_QUERY_FLAG_NUMBER returns the code as a DWORD instead of text.
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr))
    return "no HTTP status";
  char text[256] = {};
  // One byte is kept spare. The text is added only when the query succeeds and reports fewer than
  // 256 bytes.
  DWORD textSize = sizeof text - 1;
  std::string status = "HTTP ";
  AppendLogPart(status, code);
  if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, text, &textSize, nullptr) && textSize < sizeof text)
    status += " " + std::string(text, textSize);
  return status;
}

// The end of a download, from the thread that ran it.
void LogOutcome(const char* how, const std::string& status, uint64_t bytes, ULONGLONG start, bool limitReached) {
  if (!LogEnabled()) return;
  // Integer division: 4999 ms logs as 4 whole seconds.
  Log("download ", how, ": ", status, ", ", bytes, " bytes read in ", (GetTickCount64() - start) / 1000,
      " whole seconds, read limit reached: ", limitReached);
}

// The download itself, shared by the inline and the threaded form; each
// turns the outcome into its own flags.
DownloadOutcome Perform(const std::string& url, const std::string& fileName, bool useCallback,
                        const TDownloadCallback& callback) {
  DownloadOutcome outcome;
  DownloadBusy = true;
  const ULONGLONG start = GetTickCount64();
  // An empty file name selects memory mode, in which the body is the result.
  const bool fileMode = !fileName.empty();

  UniqueInternet root(InternetOpenA("QuorbelShield", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  // Kept at once, because CreateFileA below would overwrite the last error.
  const DWORD rootError = root ? 0 : GetLastError();
  UniqueFile output;
  if (fileMode) {
    // CREATE_ALWAYS truncates the file and share mode 0 locks it. The file is created even when
    // WinInet did not start.
    output.reset(CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
      if (LogEnabled()) Log("download output file not created: ", LogAnsi(fileName), ": ", LogError{GetLastError()});
      outcome.failed = true;
      return outcome;
    }
  }
  if (!root) {
    Log("download: WinInet did not start: ", LogError{rootError});
    // In memory mode the result stays empty, and failed stays false.
    if (fileMode) outcome.result = DownloadStatusNoWinInet;
    return outcome;
  }

  DWORD timeout = kConnectTimeoutMs;
  // The time-out is set both on the root handle and process-wide through the null handle; if
  // either call fails, the download fails.
  if (!InternetSetOptionA(root.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout) ||
      !InternetSetOptionA(nullptr, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout)) {
    if (LogEnabled()) Log("download: connect time-out not set: ", LogError{GetLastError()});
    outcome.failed = true;
    return outcome;
  }

  // The callback runs before the URL opens, so it can set DownloadAbort in time.
  if (useCallback && callback) callback();
  if (DownloadAbort) {
    Log("download: aborted before the URL was opened");
    return outcome;
  }

  UniqueInternet request(InternetOpenUrlA(root.get(), url.c_str(), nullptr, 0, kOpenUrlFlags, 0));
  if (!request) {
    if (LogEnabled()) Log("download: the URL did not open: ", LogError{GetLastError()});
    if (fileMode) outcome.result = DownloadStatusUrlFailed;
    return outcome;
  }

  char buffer[kReadSize] = {};
  DWORD lastRead = 0;
  uint64_t received = 0;
  DownloadedBytes = 0;
  for (;;) {
    // With a limit of 4: at 4999 ms, 4 > 4 is false and reading goes on; at 5000 ms, 5 > 4 ends
    // the loop.
    if ((GetTickCount64() - start) / 1000 > kReadLimitSeconds) {
      outcome.limitReached = true;
      break;
    }
    ZeroMemory(buffer, sizeof buffer);
    // Adds the count from the previous pass, so the callback sees every byte read before the
    // coming read.
    DownloadedBytes += static_cast<int32_t>(lastRead);
    if (useCallback && callback) callback();
    lastRead = 0;  // a failed read counts as the end of the body
    InternetReadFile(request.get(), buffer, kReadSize, &lastRead);
    // Guards against a reported count larger than the buffer.
    if (lastRead > kReadSize) lastRead = 0;
    received += lastRead;
    if (fileMode) {
      DWORD written = 0;
      if (lastRead > 0 && (!WriteFile(output.get(), buffer, lastRead, &written, nullptr) || written != lastRead)) {
        if (LogEnabled()) Log("download output file not written: ", LogAnsi(fileName), ": ", LogError{GetLastError()});
        outcome.failed = true;
        return outcome;
      }
    } else {
      // Exactly the bytes read: a body may hold zero bytes.
      outcome.result.append(buffer, lastRead);
    }
    // Abort is checked after the chunk has been kept.
    if (lastRead == 0 || DownloadAbort) break;
  }

  if (LogEnabled()) LogOutcome("ended", HttpStatus(request.get()), received, start, outcome.limitReached);
  // The request is closed before DownloadBusy is cleared. The root handle closes when Perform
  // returns.
  request.reset();
  DownloadBusy = false;
  // In file mode the status is "done" even when the read limit stopped the loop.
  if (fileMode) outcome.result = DownloadStatusDone;
  return outcome;
}

}  // namespace

std::string DownloadUrl(const std::string& url, const std::string& fileName, bool useCallback,
                        const TDownloadCallback& callback, bool& timedOut) {
  timedOut = false;
  DownloadOutcome outcome = Perform(url, fileName, useCallback, callback);
  // No WinInet, a URL that failed to open, or an abort each leave timedOut false.
  timedOut = outcome.limitReached || outcome.failed;
  return std::move(outcome.result);
}

// ---- TDownloadThread ---------------------------------------------------------

namespace {
// Values of FOwnership. kBodyEnded means the thread's work is over; kThreadOwns means the creator
// has handed the object to the thread.
enum Ownership : int { kCreatorOwns = 0, kBodyEnded = 1, kThreadOwns = 2 };
}  // namespace

struct DownloadThreadEntry {
  static DWORD WINAPI Proc(LPVOID self) {
    static_cast<TDownloadThread*>(self)->RunAndRelease();
    return 0;
  }
};

TDownloadThread::TDownloadThread(const std::string& url, const std::string& fileName,
                                 const TDownloadCallback& callback, bool useCallback)
    : FUrl(url), FFileName(fileName), FCallback(callback), FUseCallback(useCallback) {
  // Created suspended, so the thread cannot run before every member is constructed. Start resumes
  // it.
  FHandle.reset(CreateThread(nullptr, 0, DownloadThreadEntry::Proc, this, CREATE_SUSPENDED, nullptr));
}

TDownloadThread::~TDownloadThread() = default;

void TDownloadThread::Start() {
  if (FHandle) ResumeThread(FHandle.get());
}

bool TDownloadThread::WaitFor(uint32_t timeoutMs) {
  HANDLE handle = FHandle.get();
  // False when there is no thread handle, or when the wait times out or fails.
  return FHandle && WaitForMultipleObjects(1, &handle, TRUE, timeoutMs) == WAIT_OBJECT_0;
}

void TDownloadThread::SetFreeOnTerminate() {
  // Whichever exchange comes second sees the other side's value and deletes. Here, a body that has
  // already ended means this call frees the object.
  if (FOwnership.exchange(kThreadOwns) == kBodyEnded) delete this;
}

void TDownloadThread::Execute() {
  FResultText.clear();
  FNoResult = false;
  // Errors and the read limit end the work without a trace here; only the
  // text tells the caller what arrived.
  FResultText = Perform(FUrl, FFileName, FUseCallback, FCallback).result;
  // In file mode the text is a status, so it is empty only when Perform returned no status.
  FNoResult = FResultText.empty();
}

void TDownloadThread::RunAndRelease() {
  try {
    Execute();
  } catch (...) {
    // Out of memory: an error ends the work silently, with nothing arrived.
    FResultText.clear();
    FNoResult = true;
  }
  // Nothing of the object may be touched after this exchange unless the
  // thread owns it.
  if (FOwnership.exchange(kBodyEnded) == kThreadOwns) delete this;
}

std::string RunDownload(const std::string& url, const std::string& fileName, bool useCallback,
                        const TDownloadCallback& callback, bool& timedOut, bool threaded) {
  if (!threaded) return DownloadUrl(url, fileName, useCallback, callback, timedOut);
  timedOut = false;
  auto* worker = new TDownloadThread(url, fileName, callback, useCallback);
  if (!worker->Created()) {
    if (LogEnabled()) Log("download worker not started: ", LogError{GetLastError()});
    // The thread never ran, so the creator frees the object.
    delete worker;
    timedOut = true;
    return std::string();
  }
  worker->Start();
  if (!worker->WaitFor(kWorkerWaitMs)) {
    Log("download worker not ended within ", kWorkerWaitMs, " ms: the run goes on without its answer");
    timedOut = true;
    // From here the worker belongs to its thread and must not be touched; the caller gets an empty
    // text.
    worker->SetFreeOnTerminate();
    return std::string();
  }
  std::string result = worker->ResultText();
  // Here timedOut means only that the text is empty.
  timedOut = worker->NoResult();
  delete worker;
  return result;
}

}  // namespace nmb
