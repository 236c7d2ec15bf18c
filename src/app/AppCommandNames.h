#pragma once

// The names under which the application menu's and Help menu's items find
// their operations (AppMenus::setCommand; AppCommands registers them).
namespace AppCommandNames {

inline constexpr const char* aboutCommand = "about";
inline constexpr const char* purchasePremiumPaperCommand = "purchasePremiumPaper";
inline constexpr const char* settingsCommand = "settings";
inline constexpr const char* checkForUpdatesCommand = "checkForUpdates";
inline constexpr const char* showHelpCommand = "showHelp";
inline constexpr const char* supportPageCommand = "openSupportPage";
inline constexpr const char* videoTutorialCommand = "openVideoTutorial";
inline constexpr const char* clearCacheCommand = "clearCache";
inline constexpr const char* uninstallCommand = "showUninstallWindow";

} // namespace AppCommandNames
