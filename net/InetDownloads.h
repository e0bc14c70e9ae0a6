// HTTP GET through WinInet into a file or a text, with a 5000 ms connect
// time-out and a 5-second read limit, inline or on a worker thread that the
// caller waits for at most 7000 ms.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/WinHandles.h"
#include "net/WholeSeconds.h"

namespace nmb {

// Progress callback; runs on whichever thread downloads.
using TDownloadCallback = std::function<void()>;

// Process-wide download state. Written only by the downloading thread and
// read by callbacks and callers; atomics make the lock-free sharing sound.
extern std::atomic<int32_t> DownloadedBytes;  // bytes read so far by the current download
extern std::atomic<bool> DownloadBusy;        // true from the start until a read loop ends
extern std::atomic<bool> DownloadAbort;       // stops before the URL opens, or after the current read

// Status texts of file mode.
constexpr const char DownloadStatusDone[] = "0";
constexpr const char DownloadStatusUrlFailed[] = "URL failed";
constexpr const char DownloadStatusNoWinInet[] = "WinInet failed to initialize";

// Runs the download in the calling thread. Text mode (empty fileName)
// returns the body bytes exactly; file mode writes the body to the file
// and returns a status text. timedOut: the read limit stopped the loop or
// an error (time-out option refused, output file not created) ended it.
std::string DownloadUrl(const std::string& url, const std::string& fileName, bool useCallback,
                        const TDownloadCallback& callback, bool& timedOut);

// threaded false: DownloadUrl. threaded true: the download runs on a
// TDownloadThread, waited for at most 7000 ms without pumping messages;
// when the wait gives up the result is empty with timedOut true and the
// worker finishes on its own. Otherwise timedOut means the result is empty.
std::string RunDownload(const std::string& url, const std::string& fileName, bool useCallback,
                        const TDownloadCallback& callback, bool& timedOut, bool threaded);

// The worker: created suspended, started once, then either freed by its
// creator after it has ended or, once FreeOnTerminate is set, by itself.
class TDownloadThread {
 public:
  TDownloadThread(const std::string& url, const std::string& fileName, const TDownloadCallback& callback,
                  bool useCallback);
  ~TDownloadThread();
  TDownloadThread(const TDownloadThread&) = delete;
  TDownloadThread& operator=(const TDownloadThread&) = delete;

  bool Created() const { return static_cast<bool>(FHandle); }
  void Start();
  // Waits for the body to end; true when it ended within timeoutMs.
  bool WaitFor(uint32_t timeoutMs);
  // Hands the object to the thread, which frees it when its body ends (at
  // once, when it already has). The caller must not touch it afterwards.
  void SetFreeOnTerminate();

  const std::string& ResultText() const { return FResultText; }
  bool NoResult() const { return FNoResult; }

 private:
  friend struct DownloadThreadEntry;
  void Execute();
  // Runs the body, then frees the object when it has been handed over.
  void RunAndRelease();

  std::string FUrl;
  std::string FFileName;
  TDownloadCallback FCallback;
  bool FUseCallback;
  std::string FResultText;
  bool FNoResult = false;
  UniqueHandleKernel FHandle;
  // Who frees the object: the creator until SetFreeOnTerminate; decided
  // once between the body's end and the hand-over.
  std::atomic<int> FOwnership{0};
};

}  // namespace nmb
