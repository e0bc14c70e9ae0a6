// RAII owners for the platform's handles: each closes its handle once.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <utility>

namespace nmb {

// Owns one handle of type T. Traits supplies the empty value, the validity test and the close
// call, so one template serves kernel, file, registry, service, find, library, internet and COM
// handles. Moves pass ownership and copies are refused, so each handle reaches its close call
// once.
template <typename T, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  T get() const { return handle_; }
  // Closes any handle already held and hands out the slot, for APIs that return a handle through
  // an out-pointer; the old handle is not overwritten while still open.
  T* receive() {
    reset();
    return &handle_;
  }
  explicit operator bool() const { return Traits::IsValid(handle_); }
  // Gives the handle up without closing it and leaves the empty value behind, so the destructor
  // then does nothing.
  T release() { return std::exchange(handle_, Traits::Invalid()); }
  // An invalid current handle is never passed to Close. The new value is stored even when it is
  // itself invalid.
  void reset(T handle = Traits::Invalid()) {
    if (Traits::IsValid(handle_)) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  T handle_ = Traits::Invalid();
};

// Both null and INVALID_HANDLE_VALUE count as empty, so a failure reported either way is never
// passed to CloseHandle.
struct KernelHandleTraits {
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
// Same validity test as the kernel traits; only the empty value differs, matching what CreateFile
// returns on failure.
struct FileHandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static bool IsValid(HKEY h) { return h != nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
struct ServiceHandleTraits {
  static SC_HANDLE Invalid() { return nullptr; }
  static bool IsValid(SC_HANDLE h) { return h != nullptr; }
  static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};
// Only INVALID_HANDLE_VALUE is empty here, the value FindFirstFile fails with; these handles close
// through FindClose, not CloseHandle.
struct FindHandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { FindClose(h); }
};

using UniqueHandleKernel = UniqueHandle<HANDLE, KernelHandleTraits>;  // threads, processes, events
using UniqueFile = UniqueHandle<HANDLE, FileHandleTraits>;
using UniqueRegKey = UniqueHandle<HKEY, RegKeyTraits>;
using UniqueServiceHandle = UniqueHandle<SC_HANDLE, ServiceHandleTraits>;  // service manager and services
using UniqueFind = UniqueHandle<HANDLE, FindHandleTraits>;

struct LibraryTraits {
  static HMODULE Invalid() { return nullptr; }
  static bool IsValid(HMODULE h) { return h != nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
struct InternetHandleTraits {
  static HINTERNET Invalid() { return nullptr; }
  static bool IsValid(HINTERNET h) { return h != nullptr; }
  static void Close(HINTERNET h) { InternetCloseHandle(h); }
};

// COM interfaces: released once.
template <typename Interface>
struct ComTraits {
  static Interface* Invalid() { return nullptr; }
  static bool IsValid(Interface* p) { return p != nullptr; }
  static void Close(Interface* p) { p->Release(); }
};

using UniqueLibrary = UniqueHandle<HMODULE, LibraryTraits>;
using UniqueInternet = UniqueHandle<HINTERNET, InternetHandleTraits>;  // root, connection and URL handles
template <typename Interface>
using UniqueCom = UniqueHandle<Interface*, ComTraits<Interface>>;

}  // namespace nmb
