// tools/dispatchserver run from a test: a loopback HTTP server whose path
// chooses the answer (see dispatchserver.cpp) and which logs every request.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace nmbtest {

class DispatchServer {
 public:
  // Starts the server on a free port; the log and port files go to a
  // scratch folder of their own.
  explicit DispatchServer(const std::string& name = "dispatchserver") {
    const std::string dir = ScratchDir(name);
    log_ = dir + "requests.log";
    const std::string portFile = dir + "port.txt";
    process_ = StartProcess("\"" + BinDir() + "dispatchserver.exe\" --port 0 --portfile \"" + portFile +
                            "\" --log \"" + log_ + "\" --lifetime-ms 600000");
    EXPECT_NE(process_, nullptr) << "cannot start dispatchserver.exe";
    EXPECT_TRUE(WaitFor([&] { return FileExists(portFile); })) << "dispatchserver wrote no port";
    port_ = ReadFileBytes(portFile);
  }
  ~DispatchServer() {
    if (!process_) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  DispatchServer(const DispatchServer&) = delete;
  DispatchServer& operator=(const DispatchServer&) = delete;

  // "http://127.0.0.1:PORT" followed by `pathAndQuery`.
  std::string Url(const std::string& pathAndQuery) const { return "http://127.0.0.1:" + port_ + pathAndQuery; }

  // Logged requests, each "request line<TAB>User-Agent".
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(log_);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  std::vector<std::string> WaitForRequests(size_t count, DWORD timeoutMs = 10000) const {
    WaitFor([&] { return Requests().size() >= count; }, timeoutMs);
    return Requests();
  }
  void ClearLog() const { DeleteFileA(log_.c_str()); }

 private:
  HANDLE process_ = nullptr;
  std::string log_;
  std::string port_;
};

// The body /bytes?n=N answers with.
inline std::string PatternBytes(size_t n) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i % 251);
  return body;
}

}  // namespace nmbtest
