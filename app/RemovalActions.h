// The steps of the successful and remove switches, and the operations only
// they use.
#pragma once
#include <windows.h>

#include <string>

namespace nmb {

// firsttime and regsvr32 = 1, the uninstall entry, the old Start-menu
// folder, the previous install folder, then the post-install page.
void RunSuccessfulSequence();

// Closes the product, schedules the folder above the install folder,
// cleans the product's and the maker's keys and the Start-menu group.
void RunRemoveSequence();

// Deletes "<Programs>\Nim Brel" when it exists.
void RemoveOldProgramFolder();

// Hands the folder above `installFolder` to the folder-removal script when
// it holds nothing visible but the product's entry.
void ScheduleParentFolderRemoval(const std::string& installFolder);

// `folder` ends in a backslash. True when it can be listed and holds no
// visible entry but, at most, one named "Nim-Brel" (A-Z in any case); that
// entry's name as found on disk goes to `productEntry` (empty for none).
bool FolderHoldsOnlyProduct(const std::string& folder, std::string* productEntry = nullptr);

// Deletes Software\Quorbel under `root` when it has no values and no
// subkeys (the unnamed default value counts as a value).
void CleanMakerKey(HKEY root);

// Deletes "<Programs>\Quorbel" when it holds nothing visible but the
// product's entry.
void RemoveProgramGroup();

}  // namespace nmb
