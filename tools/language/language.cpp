// A language library like the maker's: each export writes language.ini
// beside the library, in section LANG, with every text the program looks
// up. ExtractUTF8 writes UTF-8, ExtractAnsi the system's ANSI code page.
// The language follows the user's "lang" value (en, de, ja, zh, ko;
// anything else gives English).
#include <windows.h>

#include <string>

namespace {

// Module handle of this library, stored on process attach; WriteLanguageFile passes it to
// GetModuleFileNameW so language.ini lands beside the library and not beside the program that
// loaded it.
HMODULE Self = nullptr;

// One line of the written file: id becomes the key and text the value, written as "id=text".
struct Entry {
  int id;
  const wchar_t* text;
};

// Fallback table: TextsFor returns it for an empty, unknown or unreadable lang value. The other
// tables list the same ids in the same order.
const Entry English[] = {
    {1003, L"&Help"},
    {1157, L"Error"},
    {1158, L"Information"},
    {1173, L"OK"},
    {1197, L"&Yes"},
    {1198, L"&No"},
    {1202, L"The Windows Messenger service is running. It can show pop-up messages sent over the network.#13"
           L"Do you want Nim-Brel to turn it off?"},
    {1203, L"Nim-Brel could not turn off the Messenger service."},
    {1204, L"Please wait while Nim-Brel turns off Messenger service..."},
    {1207, L"Cancel"},
    {1208, L"Please Wait"},
    {1313, L"Warning"},
    {1314, L"Confirm"},
    {1315, L"&Abort"},
    {1316, L"&Retry"},
    {1317, L"&Ignore"},
    {1318, L"&All"},
    {1319, L"N&o to All"},
    {1320, L"Yes to &All"},
};

const Entry German[] = {
    {1003, L"&Hilfe"},
    {1157, L"Fehler"},
    {1158, L"Information"},
    {1173, L"OK"},
    {1197, L"&Ja"},
    {1198, L"&Nein"},
    {1202, L"Der Windows-Nachrichtendienst läuft. Er kann Popup-Meldungen aus dem Netzwerk anzeigen.#13"
           L"Soll Nim-Brel ihn ausschalten?"},
    {1203, L"Nim-Brel konnte den Nachrichtendienst nicht ausschalten."},
    {1204, L"Bitte warten Sie, während Nim-Brel den Nachrichtendienst ausschaltet..."},
    {1207, L"Abbrechen"},
    {1208, L"Bitte warten"},
    {1313, L"Warnung"},
    {1314, L"Bestätigen"},
    {1315, L"Ab&brechen"},
    {1316, L"&Wiederholen"},
    {1317, L"&Ignorieren"},
    {1318, L"&Alle"},
    {1319, L"N&ein für alle"},
    {1320, L"Ja für &alle"},
};

const Entry Japanese[] = {
    {1003, L"ヘルプ(&H)"},
    {1157, L"エラー"},
    {1158, L"情報"},
    {1173, L"OK"},
    {1197, L"はい(&Y)"},
    {1198, L"いいえ(&N)"},
    {1202, L"Windows の Messenger サービスが実行中です。ネットワークから送られたポップアップ メッセージが表示されることがあります。#13"
           L"Nim-Brel でこのサービスを停止しますか?"},
    {1203, L"Nim-Brel は Messenger サービスを停止できませんでした。"},
    {1204, L"Nim-Brel が Messenger サービスを停止しています。しばらくお待ちください..."},
    {1207, L"キャンセル"},
    {1208, L"お待ちください"},
    {1313, L"警告"},
    {1314, L"確認"},
    {1315, L"中止(&A)"},
    {1316, L"再試行(&R)"},
    {1317, L"無視(&I)"},
    {1318, L"すべて(&A)"},
    {1319, L"すべていいえ(&O)"},
    {1320, L"すべてはい(&L)"},
};

const Entry Chinese[] = {
    {1003, L"帮助(&H)"},
    {1157, L"错误"},
    {1158, L"信息"},
    {1173, L"确定"},
    {1197, L"是(&Y)"},
    {1198, L"否(&N)"},
    {1202, L"Windows Messenger 服务正在运行，它可能显示从网络发送的弹出消息。#13"
           L"要让 Nim-Brel 关闭此服务吗?"},
    {1203, L"Nim-Brel 无法关闭 Messenger 服务。"},
    {1204, L"请稍候，Nim-Brel 正在关闭 Messenger 服务..."},
    {1207, L"取消"},
    {1208, L"请稍候"},
    {1313, L"警告"},
    {1314, L"确认"},
    {1315, L"中止(&A)"},
    {1316, L"重试(&R)"},
    {1317, L"忽略(&I)"},
    {1318, L"全部(&A)"},
    {1319, L"全部否(&O)"},
    {1320, L"全部是(&L)"},
};

const Entry Korean[] = {
    {1003, L"도움말(&H)"},
    {1157, L"오류"},
    {1158, L"정보"},
    {1173, L"확인"},
    {1197, L"예(&Y)"},
    {1198, L"아니요(&N)"},
    {1202, L"Windows Messenger 서비스가 실행 중입니다. 네트워크에서 보낸 팝업 메시지가 표시될 수 있습니다.#13"
           L"Nim-Brel에서 이 서비스를 끄시겠습니까?"},
    {1203, L"Nim-Brel에서 Messenger 서비스를 끄지 못했습니다."},
    {1204, L"Nim-Brel에서 Messenger 서비스를 끄는 동안 잠시 기다려 주십시오..."},
    {1207, L"취소"},
    {1208, L"잠시 기다려 주십시오"},
    {1313, L"경고"},
    {1314, L"확인"},
    {1315, L"중단(&A)"},
    {1316, L"다시 시도(&R)"},
    {1317, L"무시(&I)"},
    {1318, L"모두(&A)"},
    {1319, L"모두 아니요(&O)"},
    {1320, L"모두 예(&L)"},
};

// N is deduced from the array type, so count always matches the table handed in; a plain pointer
// would not compile here.
template <size_t N>
const Entry* Table(const Entry (&entries)[N], size_t& count) {
  count = N;
  return entries;
}

// Returns an empty string when the key cannot be opened, the read fails or the value is not
// REG_SZ; TextsFor then picks English.
std::string UserLanguage() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorbel\\NimBrel", 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[16] = {};
  // One byte is held back so the zeroed buffer stays terminated even if the stored string lacks a
  // terminator; a value longer than 15 bytes makes the query fail, which again gives English.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const bool ok = RegQueryValueExA(key, "lang", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(key);
  return ok ? std::string(value) : std::string();
}

// Case-insensitive whole-string match, so "DE" selects German but "de-DE" falls through to
// English.
const Entry* TextsFor(const std::string& lang, size_t& count) {
  if (lstrcmpiA(lang.c_str(), "de") == 0) return Table(German, count);
  if (lstrcmpiA(lang.c_str(), "ja") == 0) return Table(Japanese, count);
  if (lstrcmpiA(lang.c_str(), "zh") == 0) return Table(Chinese, count);
  if (lstrcmpiA(lang.c_str(), "ko") == 0) return Table(Korean, count);
  return Table(English, count);
}

// Two calls: the first only measures, the second fills. A failed measure (n of 0) gives an empty
// string, so an empty file is written.
std::string Encode(const std::wstring& text, UINT codePage) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

void WriteLanguageFile(UINT codePage) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(Self, path, MAX_PATH);
  // n equal to MAX_PATH means the path was cut short, so nothing is written rather than a file in
  // a wrong place.
  if (n == 0 || n >= MAX_PATH) return;
  std::wstring file(path, n);
  // Keeps everything up to and including the last backslash; with none, npos + 1 wraps to 0 and
  // the bare name language.ini is used, relative to the current directory.
  file = file.substr(0, file.find_last_of(L'\\') + 1) + L"language.ini";

  size_t count = 0;
  const Entry* entries = TextsFor(UserLanguage(), count);
  std::wstring text = L"[LANG]\r\n";
  // For example {1173, L"OK"} adds "1173=OK\r\n" after the "[LANG]" header line.
  for (size_t i = 0; i < count; ++i) text += std::to_wstring(entries[i].id) + L"=" + entries[i].text + L"\r\n";
  const std::string bytes = Encode(text, codePage);

  // CREATE_ALWAYS replaces an earlier file; share mode 0 means a second writer at the same moment
  // fails to open and writes nothing.
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

// With NMB_LANGUAGE_FAIL set, the exports raise a failure nobody in here
// handles, as a broken library would: tests check the program goes on.
void FailIfAsked() {
  // The buffer only tests presence: a longer value still returns its needed size, which is above
  // 0, so any non-empty value triggers the exception.
  char value[8];
  // EXCEPTION_NONCONTINUABLE means a handler cannot resume execution after this call.
  if (GetEnvironmentVariableA("NMB_LANGUAGE_FAIL", value, sizeof value) > 0)
    RaiseException(0xE04E4D42, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// With NMB_LANGUAGE_BLOCK set, the exports wait for something that never
// comes, as a library stuck on a lock or a network share would.
void BlockIfAsked() {
  char value[8];
  if (GetEnvironmentVariableA("NMB_LANGUAGE_BLOCK", value, sizeof value) > 0) Sleep(INFINITE);
}

}  // namespace

extern "C" {

// The block check comes first, so with both variables set the call hangs and never raises.
__declspec(dllexport) void ExtractUTF8() {
  BlockIfAsked();
  FailIfAsked();
  WriteLanguageFile(CP_UTF8);
}
__declspec(dllexport) void ExtractAnsi() {
  BlockIfAsked();
  FailIfAsked();
  WriteLanguageFile(CP_ACP);
}

// Only process attach matters; thread notifications are switched off.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Self = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

}  // extern "C"
