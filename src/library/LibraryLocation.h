#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where the library folder lies: "Backup" inside "Tallowby Quillory v23" in
// the user's application-support folder. Computed on every call; the folder
// need not exist.
namespace LibraryLocation {

inline constexpr const char* productFolderName = "Tallowby Quillory v23";
inline constexpr const char* backupFolderName = "Backup";

// The library folder, or none when there is no application-support folder.
std::optional<QString> backupFolder();

// Tests only: where the application-support folder comes from. An empty
// result means "no such folder"; a null function restores the platform's.
void setApplicationSupportProvider(std::function<QString()> provider);

} // namespace LibraryLocation
