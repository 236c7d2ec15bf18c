#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The font families the application offers: those of the font list in its
// resources ("ToolModeFontList", key "kToolModeFontLimited") that can be drawn,
// sorted. Made once after the fonts are registered; not refreshed later.
class FontManager {
public:
    struct Environment {
        // The property list of allowed families.
        QString fontListPath = QStringLiteral(":/ToolModeFontList.plist");
        // Every installed family.
        std::function<QStringList()> availableFontFamilies;
        // Whether a family the list names is drawn with a specific substitute
        // (a design family such as "Arial" on a system without it).
        std::function<bool(const QString&)> hasStandIn;
    };

    // With the installed families of the font database and the stand-ins of DesignFonts.
    static Environment defaultEnvironment();

    FontManager();
    explicit FontManager(Environment environment);

    QStringList availableFamilyNames; // allowed and drawable, sorted
    QSet<QString> customFontFamilies; // empty

    // The allowed families of the font list in file order, or every installed
    // family sorted when the list is missing or malformed.
    QStringList loadToolModeFontList() const;

    // The names of `list` that are in `installed`, in list order, duplicates kept.
    static QStringList filterInstalledFamilies(const QStringList& list, const QSet<QString>& installed);

private:
    Environment m_environment;
};
