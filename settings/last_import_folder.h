#pragma once

// The folder of the import file picked last, kept across runs so that the next
// pick starts there. Stored as key "LastFolder" of section "Import File" in the
// settings file, a key the program keeps for itself: writing it changes no
// other line of the file, so an unsaved field order or unsaved default values
// stay unsaved.

#include <filesystem>

namespace korvel {

// The remembered folder when it still is a folder; empty otherwise (nothing
// remembered, or the folder has gone), so that the caller opens where it
// would open anyway. Never throws.
std::filesystem::path ImportFolderToOpen(const std::filesystem::path& settingsFile);

// Remembers the folder of `importFile`. A folder whose name a settings line
// cannot hold (a line break in it) is not remembered. Throws korvel::Error
// ("Unable to write to %s") when the settings file refuses the write.
void RememberImportFolder(const std::filesystem::path& settingsFile, const std::filesystem::path& importFile);

}  // namespace korvel
