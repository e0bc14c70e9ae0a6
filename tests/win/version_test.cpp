// The built program states one version everywhere: the version resource,
// the manifest and the version keys of its requests; its header is what
// Windows and binary checkers expect of it.
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "app/DispatchUrl.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

// The value of `key` in a query text ("&key=value&..."), empty if absent.
std::string QueryValue(const std::string& query, const std::string& key) {
  // The tag starts with '&', so a key counts only after an ampersand. For "&mjv=3&mnv=1" and key
  // "mjv", begin points past "&mjv=", the next '&' ends the value, and the result is "3". For the
  // last key, find returns npos and substr stops at the text's end.
  const std::string tag = "&" + key + "=";
  const size_t at = query.find(tag);
  if (at == std::string::npos) return "";
  const size_t begin = at + tag.size();
  return query.substr(begin, query.find('&', begin) - begin);
}

// Only the US English, Unicode string table (040904B0) is looked up, and a missing or empty entry
// gives "".
std::string VersionString(const void* info, const std::string& name) {
  char* text = nullptr;
  UINT length = 0;
  const std::string path = "\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueA(info, path.c_str(), reinterpret_cast<void**>(&text), &length) || length == 0) return "";
  // The length counts the terminating null, which the -1 leaves out.
  return std::string(text, length - 1);
}

}  // namespace

TEST(Version, ResourceAndManifestCarryTheVersionTheRequestsSend) {
  // The version the program sends is read from the keys of the suffix it builds, and every later
  // check compares against it.
  const std::string suffix = nmb::ComposeRequestSuffix("2", "", "");
  const std::string major = QueryValue(suffix, "mjv");
  const std::string minor = QueryValue(suffix, "mnv");
  const std::string build = QueryValue(suffix, "bld");
  ASSERT_FALSE(major.empty() || minor.empty() || build.empty()) << suffix;
  const std::string dotted = major + "." + minor + "." + build;

  const std::string exe = BinDir() + "NMBEnded.exe";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
  ASSERT_NE(size, 0u) << exe;
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, &info[0]));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength));
  for (const auto& [ms, ls] : {std::pair{fixed->dwFileVersionMS, fixed->dwFileVersionLS},
                               std::pair{fixed->dwProductVersionMS, fixed->dwProductVersionLS}}) {
    EXPECT_EQ(std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) +
                  "." + std::to_string(LOWORD(ls)),
              dotted + ".0");
  }
  EXPECT_EQ(VersionString(info.data(), "FileVersion"), dotted);
  EXPECT_EQ(VersionString(info.data(), "ProductVersion"), dotted);

  // Loaded only as data and resources, so none of the program's code runs and no imports are
  // resolved.
  HMODULE image = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  std::string manifest;
  // The manifest's bytes have no terminating null, so their size comes from SizeofResource.
  if (HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {  // RT_MANIFEST
    if (HGLOBAL loaded = LoadResource(image, found))
      manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
  }
  FreeLibrary(image);
  // The assembly identity must carry the same four-part version.
  EXPECT_NE(manifest.find("name=\"Quorbel.NimBrel.NMBEnded\" version=\"" + dotted + ".0\""), std::string::npos)
      << manifest;
}

// Read from the file with the system's own structures, apart from the
// objdump reading that the release script checks. The test builds for the
// exe's architecture, so IMAGE_NT_HEADERS has its layout.
TEST(Version, HeaderAsksForWindows7WithAslrDepAndTerminalServerAwareness) {
  const std::string exe = BinDir() + "NMBEnded.exe";
  // The header is read from the file's bytes, and memcpy into local structures avoids reading
  // misaligned memory.
  const std::string image = ReadFileBytes(exe);
  IMAGE_DOS_HEADER dos{};
  ASSERT_GE(image.size(), sizeof dos) << exe;
  std::memcpy(&dos, image.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  IMAGE_NT_HEADERS nt{};
  // e_lfanew must point inside the file with room for a whole NT header; otherwise the copy below
  // would read past the buffer.
  ASSERT_TRUE(dos.e_lfanew > 0 && image.size() >= static_cast<size_t>(dos.e_lfanew) + sizeof nt);
  std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  ASSERT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  // This magic matches only when the image's optional header has this build's layout, 32 or 64
  // bit, which the fields below rely on.
  ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
  const IMAGE_OPTIONAL_HEADER& optional = nt.OptionalHeader;

  const std::pair<WORD, const char*> wanted[] = {
      {IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "ASLR"},
      {IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "DEP"},
      {IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, "terminal-server aware"},
#ifdef _WIN64
      {IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, "high-entropy ASLR"},
#endif
  };
  for (const auto& [flag, name] : wanted) EXPECT_NE(optional.DllCharacteristics & flag, 0) << name;
  // ASLR moves only an image that kept its relocations.
  EXPECT_EQ(nt.FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0);
  // An empty base-relocation directory would leave ASLR nothing to apply.
  EXPECT_NE(optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);

  EXPECT_EQ(optional.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  const auto dotted = [](WORD major, WORD minor) { return std::to_string(major) + "." + std::to_string(minor); };
  // Windows 7 is version 6.1, and it is required of both the subsystem and the operating-system
  // fields.
  EXPECT_EQ(dotted(optional.MajorSubsystemVersion, optional.MinorSubsystemVersion), "6.1");
  EXPECT_EQ(dotted(optional.MajorOperatingSystemVersion, optional.MinorOperatingSystemVersion), "6.1");
}
