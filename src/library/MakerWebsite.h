#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class SettingsStore;

// The maker's web pages: one base address, from the setting "makerWebsiteURL"
// or our own neutral default, with the page's path and query added to it.
namespace MakerWebsite {

constexpr const char* settingsKey = "makerWebsiteURL";
constexpr const char* defaultBase = "https://www.tallowby.example";

// The pages the application opens, by path and query.
constexpr const char* tutorialPage = "/mactutorial2018";
constexpr const char* supportPage = "/support/support.aspx?preflanguage=5&rs=48";
constexpr const char* blankCardsPage = "/products/Premium_Blank_Greeting_Cards/main.aspx?preflanguage=5&rs=48";

// The base address as set (the default when the setting is missing or empty).
QString base(const SettingsStore& settings);

// The base followed by `pathAndQuery`; an invalid URL when the result is not
// a valid absolute http(s) address.
QUrl page(const SettingsStore& settings, const QString& pathAndQuery);

// Opens the page with `opener` (the desktop's browser when unset); an invalid
// address opens nothing. False when nothing was opened.
bool open(const SettingsStore& settings, const QString& pathAndQuery,
          const std::function<bool(const QUrl&)>& opener = {});

} // namespace MakerWebsite
