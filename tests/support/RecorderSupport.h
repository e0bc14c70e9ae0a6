// The URL recorder as the prefix's browser: tests register it as the http
// handler, let the program open pages, and read back the URLs it got.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace nmbtest {

// Registers tools/recorder as HKCR\http\shell\open\command for its lifetime
// and restores the previous command afterwards. ShellExecute only consults
// HKCR here (HKCU\Software\Classes is ignored), so this is machine-wide for
// the prefix: tests using it must not overlap, which the resource lock
// guarantees.
class RecorderAsBrowser {
 public:
  explicit RecorderAsBrowser(const std::string& outputFile) : output_(outputFile) {
    DeleteFileA(output_.c_str());
    DWORD type = 0;
    hadPrevious_ = RegGetRaw(HKEY_CLASSES_ROOT, kCommandKey, "", &type, &previous_) &&
                   (type == REG_SZ || type == REG_EXPAND_SZ);
    previousType_ = type;
    const std::string command = "\"" + BinDir() + "recorder.exe\" --out \"" + output_ + "\" \"%1\"";
    registered_ = RegSetString(HKEY_CLASSES_ROOT, kCommandKey, "", command);
    EXPECT_TRUE(registered_) << "cannot register the recorder as the http handler";
  }

  ~RecorderAsBrowser() {
    if (!registered_) return;
    if (hadPrevious_) {
      RegSetRaw(HKEY_CLASSES_ROOT, kCommandKey, "", previousType_, previous_);
    } else {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kCommandKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "");
        RegCloseKey(key);
      }
    }
  }

  RecorderAsBrowser(const RecorderAsBrowser&) = delete;
  RecorderAsBrowser& operator=(const RecorderAsBrowser&) = delete;

  // Every URL recorded so far, in order.
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    const std::string text = ReadFileBytes(output_);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      urls.push_back(text.substr(start, end - start));
    return urls;
  }

  // Waits until at least `count` URLs have been recorded.
  std::vector<std::string> WaitForUrls(size_t count, DWORD timeoutMs = 10000) const {
    WaitFor([&] { return Urls().size() >= count; }, timeoutMs);
    return Urls();
  }

  const std::string& OutputFile() const { return output_; }

 private:
  static constexpr const char* kCommandKey = "http\\shell\\open\\command";
  std::string output_;
  bool registered_ = false;
  bool hadPrevious_ = false;
  DWORD previousType_ = REG_SZ;
  std::string previous_;
};

}  // namespace nmbtest
