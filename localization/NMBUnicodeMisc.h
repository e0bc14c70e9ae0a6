// Install folder, language texts and language fonts.
#pragma once
#include <cstdint>
#include <string>

namespace nmb {
namespace ui {
class Form;
}

// Module start-up: runs once before the command line is read.
void InitializeLocalization();
// Module shutdown: forgets the install folder.
void FinalizeLocalization();

// The product's folder as stored in "id", else this program's folder when
// NimBrel.exe is beside it, else the default install folder. Resolved once.
std::string GetInstallFolder();

// The product's program, whose presence marks a folder as an install of
// the product.
constexpr char ProductProgramName[] = "NimBrel.exe";

// Whether `folder` holds the product's program directly (any letter case).
bool HoldsProductProgram(const std::string& folder);

// Loads language.dll from the install folder and lets it write language.ini
// (again only when the file has gone).
void PrepareLanguageFile();

// The "lang" value of the product key, or empty.
std::string GetLanguageId();

// The text of a string id from language.ini; where the file does not give
// it or gives it empty, the built-in English text (BuiltInEnglishText),
// which is empty only for an id the program does not show.
std::wstring GetLangString(int32_t id);

// Gives the form, its children with fonts of their own and its skin-form
// components the font name and character set that can show the language.
void ApplyLanguageFont(ui::Form& form);

// NT family (platform id 2) or the older family.
bool IsNtFamily();

// For tests in one process: forgets the install folder, closes the held
// handle on language.ini and unloads language.dll, as a new run would find.
// A library whose export never returned stays loaded and is not called
// again.
void ResetLocalizationState();

}  // namespace nmb
