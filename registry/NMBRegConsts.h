// Every registry key path and value name the program uses, defined once.
#pragma once

namespace nmb {

// Key paths, relative to HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
constexpr const char MakerKeyPath[] = "Software\\Quorbel";
constexpr const char ProductKeyPath[] = "Software\\Quorbel\\NimBrel";
constexpr const char SuppInfoKeyPath[] = "Software\\Quorbel\\NimBrel\\SuppInfo";
constexpr const char UninstallEntryKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NimBrel";

// HKCU product key.
constexpr const char ValueInstallFolder[] = "id";
constexpr const char ValueOldInstallFolder[] = "oldid";
constexpr const char ValueLanguage[] = "lang";
constexpr const char ValueResellerCode[] = "rc";
constexpr const char ValueResellerCodeCopy[] = "rn";
constexpr const char ValueResellerRr[] = "rr";
constexpr const char ValueResellerRt[] = "rt";
constexpr const char ValueResellerRdi[] = "rdi";
constexpr const char ValueResellerRd[] = "rd";
constexpr const char ValueCd[] = "cd";
constexpr const char ValueDcc[] = "dcc";
constexpr const char ValueDrc[] = "drc";
constexpr const char ValueSid[] = "sid";
constexpr const char ValueFirstTime[] = "firsttime";
constexpr const char ValueRegsvr32[] = "regsvr32";

// HKCU maker key.
constexpr const char ValueDispatchBase[] = "disp";

// HKLM maker key.
constexpr const char ValueMo[] = "mo";

// HKLM SuppInfo key.
constexpr const char ValueSuppSid[] = "sid_";
constexpr const char ValueSuppAffiliate[] = "aff_";

}  // namespace nmb
