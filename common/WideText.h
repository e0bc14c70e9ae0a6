// Text between a Windows code page (the ANSI one unless told) and UTF-16.
#pragma once
#include <windows.h>

#include <string>

namespace nmb {

// Empty when the text is empty or cannot be converted.
std::wstring Widen(const std::string& text, UINT codePage = CP_ACP);
std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP);

}  // namespace nmb
