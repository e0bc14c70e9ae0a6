// Loopback HTTP server standing in for the dispatch server, for tests, the
// demo and the bench. Listens on 127.0.0.1 only.
//
//   dispatchserver.exe [--port N] [--portfile FILE] [--log FILE] [--lifetime-ms N]
//
// --port 0 (the default) takes any free port; the port in use is written to
// FILE given with --portfile. Every request appends one line to the log:
// the request line, a tab and the User-Agent header. The path chooses the
// answer (query values in brackets, with their defaults):
//   /empty            200 with an empty body
//   /bytes [n=3000]   n bytes, byte i being i % 251 (so zero bytes occur)
//   /trickle [chunks=10 size=100 ms=1000]
//                     headers at once, then one chunk of `size` bytes every
//                     `ms` milliseconds
//   /delay [ms=5500]  waits before the headers, then answers "OK"
//   /hang [ms=15000]  sends headers announcing 100 bytes, then nothing
//                     until `ms` has passed, then closes
//   /silent [ms=15000] sends nothing at all for `ms`, then closes
//   /close            closes the connection without answering
//   anything else     200 "OK"
// Query values are looked up anywhere in the query, so a dispatch base such
// as http://127.0.0.1:N/hang still hangs with the program's own query.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_log;
CRITICAL_SECTION g_logLock;

void AppendLog(const std::string& line) {
  if (g_log.empty()) return;
  EnterCriticalSection(&g_logLock);
  HANDLE file = CreateFileA(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  LeaveCriticalSection(&g_logLock);
}

bool SendAll(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const int n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string Headers(size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

// Value of `name` in the query, or `fallback`.
long QueryNumber(const std::string& target, const char* name, long fallback) {
  const size_t q = target.find('?');
  if (q == std::string::npos) return fallback;
  const std::string key = std::string(name) + "=";
  size_t at = q + 1;
  while (at < target.size()) {
    const size_t end = target.find('&', at);
    const std::string pair = target.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.compare(0, key.size(), key) == 0) return std::strtol(pair.c_str() + key.size(), nullptr, 10);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fallback;
}

bool PathIs(const std::string& target, const char* path) {
  const std::string p(path);
  return target.compare(0, p.size(), p) == 0 &&
         (target.size() == p.size() || target[p.size()] == '?' || target[p.size()] == '/');
}

std::string HeaderValue(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n");
  while (at != std::string::npos && at + 2 < request.size()) {
    const size_t end = request.find("\r\n", at + 2);
    const std::string line = request.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    if (line.size() > name.size() && _strnicmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      size_t v = name.size() + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = end;
  }
  return std::string();
}

DWORD WINAPI Serve(LPVOID param) {
  const SOCKET s = static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(param));
  DWORD timeout = 10000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  std::string request;
  char buffer[2048];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const std::string requestLine = request.substr(0, request.find("\r\n"));
  AppendLog(requestLine + "\t" + HeaderValue(request, "User-Agent"));

  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
  const std::string target =
      sp1 == std::string::npos ? std::string() : requestLine.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);

  if (PathIs(target, "/close")) {
    // nothing
  } else if (PathIs(target, "/empty")) {
    SendAll(s, Headers(0));
  } else if (PathIs(target, "/bytes")) {
    const long n = QueryNumber(target, "n", 3000);
    std::string body(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
    SendAll(s, Headers(body.size()) + body);
  } else if (PathIs(target, "/trickle")) {
    const long chunks = QueryNumber(target, "chunks", 10), size = QueryNumber(target, "size", 100);
    const long ms = QueryNumber(target, "ms", 1000);
    bool ok = SendAll(s, Headers(static_cast<size_t>(chunks * size)));
    for (long i = 0; ok && i < chunks; ++i) {
      Sleep(static_cast<DWORD>(ms));
      ok = SendAll(s, std::string(static_cast<size_t>(size), static_cast<char>('a' + i % 26)));
    }
  } else if (PathIs(target, "/delay")) {
    Sleep(static_cast<DWORD>(QueryNumber(target, "ms", 5500)));
    SendAll(s, Headers(2) + "OK");
  } else if (PathIs(target, "/hang")) {
    SendAll(s, Headers(100));
    Sleep(static_cast<DWORD>(QueryNumber(target, "ms", 15000)));
  } else if (PathIs(target, "/silent")) {
    Sleep(static_cast<DWORD>(QueryNumber(target, "ms", 15000)));
  } else {
    SendAll(s, Headers(2) + "OK");
  }
  shutdown(s, SD_SEND);
  closesocket(s);
  return 0;
}

DWORD WINAPI EndAfter(LPVOID param) {
  Sleep(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(param)));
  ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned short port = 0;
  std::string portFile;
  DWORD lifetimeMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") port = static_cast<unsigned short>(std::atoi(argv[i + 1]));
    else if (option == "--portfile") portFile = argv[i + 1];
    else if (option == "--log") g_log = argv[i + 1];
    else if (option == "--lifetime-ms") lifetimeMs = static_cast<DWORD>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  InitializeCriticalSection(&g_logLock);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;

  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    std::fprintf(stderr, "dispatchserver: cannot listen on 127.0.0.1:%u\n", port);
    return 3;
  }
  int length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  if (!portFile.empty()) {
    // Written under another name and renamed, so a reader never sees half.
    const std::string temp = portFile + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
      std::fprintf(f, "%u", port);
      std::fclose(f);
      MoveFileExA(temp.c_str(), portFile.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  std::printf("dispatchserver listening on 127.0.0.1:%u\n", port);
  std::fflush(stdout);
  if (lifetimeMs) CloseHandle(CreateThread(nullptr, 0, EndAfter, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(lifetimeMs)), 0, nullptr));

  for (;;) {
    const SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    HANDLE thread = CreateThread(nullptr, 0, Serve, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(client)), 0, nullptr);
    if (thread) CloseHandle(thread);
    else closesocket(client);
  }
}
