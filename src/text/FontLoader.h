#pragma once

#include "text/FontLoaderError.h"

#include <QByteArray>
#include <QFont>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Registers, once at start-up, the font files that ship in the application's
// resources and those the user keeps in the user fonts folder, so that every
// part of the process can use them by family. Only these two places are
// searched: never the working directory, documents or downloads. An absent
// user fonts folder is created and seeded with the fallback fonts of the
// resources. Logs nothing; failures are kept in `fontRegistrationErrors`.
class FontLoader {
public:
    struct Environment {
        // The folder of fonts in the application's resources.
        QString resourceFontsFolder = QStringLiteral(":/fonts");
        // The user fonts folder; empty when there is no application-support folder.
        QString userFontsFolder;
        // Copied into a user fonts folder that holds no fonts, in this order.
        QStringList fallbackFontSources;
        // Whether a family can be drawn (installed, or substituted specifically).
        std::function<bool(const QString&)> hasFamily;
    };

    // The application's resources, "<application support>/<bundle id>/Fonts", and the fallback fonts.
    static Environment defaultEnvironment();

    struct LoadedFont {
        QString postScriptName;
        QStringList families; // as the font database registered them
        QFont font;           // 12 points
    };

    FontLoader();
    explicit FontLoader(Environment environment);

    // By file name ("Arial.ttf"), or by family name and ".ttf" for installed families.
    QMap<QString, LoadedFont> loadedFonts;
    // By file name.
    QMap<QString, FontLoaderError> fontRegistrationErrors;

    // The start-up: the resources' fonts, then the user fonts folder (made and
    // seeded when absent, seeded when it holds no fonts); when nothing at all
    // could be registered, the installed families of a fixed list instead.
    void loadAllFonts();

    // Registers one file and records the outcome in one of the two tables.
    // A file whose bytes are already registered counts as registered.
    void registerFont(const QString& path);

    // The start-up in two halves, so that the files are read on a worker and
    // only the registration itself, which the font database wants on the main
    // thread, happens there.
    //
    // What a worker learns of one font file without touching the font
    // database: read, parsed and named, or why not.
    struct Inspection {
        QString path;
        QString name; // the file's name: the key of both tables
        std::optional<FontLoaderError> error;
        QString postScriptName;
        QString familyName; // as the font names itself
        // Equal for files of equal bytes (their size and two hashes of them
        // with seeds of this process), never read back from disk.
        QByteArray identity;
    };
    // Reads and parses one file. Thread-safe: touches no font database.
    static Inspection inspect(const QString& path);

    // The files of the start-up, in order: the resources' fonts, then the
    // user fonts folder's (made and seeded when absent, seeded when empty).
    // Disk work only, for a worker; `useSystemFonts` tells whether the
    // installed families stand in when nothing could be registered.
    struct StartFiles {
        QStringList files;
        bool useSystemFonts = false;
    };
    static StartFiles startFiles(const Environment& environment);
    const Environment& environment() const { return m_environment; }

    // Registers an inspected file with the font database and records the
    // outcome, as registerFont does. Main thread.
    void registerInspected(const Inspection& inspection);
    // The end of the start-up: the installed families when nothing at all
    // could be registered (and the start files asked for them).
    void finishStart(const StartFiles& files);

    // The ".ttf" and ".otf" files (any case) directly inside `folder`, hidden
    // files left out; empty when the folder cannot be listed.
    static QStringList fontFiles(const QString& folder);

    // The user fonts folder when it exists.
    std::optional<QString> userFontsDirectory() const;
    // Creates the user fonts folder and seeds it with the fallback fonts.
    std::optional<QString> createUserFontsDirectory();
    // Copies each fallback font whose name is not taken yet into `folder`.
    void prepareFallbackFonts(const QString& folder);
    // Enters the families of the fixed list that can be drawn into `loadedFonts`.
    void loadSystemFonts();

    // The fixed list of families loadSystemFonts tries, in order.
    static const QStringList& systemFamilies();

    // The PostScript name (name ID 6) in the "name" table of a font; empty when
    // there is none. The table is untrusted: every offset is checked.
    static QString postScriptNameFromNameTable(const QByteArray& nameTable);

private:
    // Lists `folder` as fontFiles does; nothing when it cannot be listed.
    static std::optional<QStringList> listFontFiles(const QString& folder);
    static std::optional<QString> createUserFontsDirectory(const Environment& environment);
    static void prepareFallbackFonts(const Environment& environment, const QString& folder);

    Environment m_environment;
    // The identities of the files registered so far.
    QSet<QByteArray> m_registeredIdentities;
};
