#include "text/FontLoader.h"

#include "platform/PlatformPaths.h"
#include "text/DesignFonts.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QRandomGenerator>
#include <QRawFont>
#include <QResource>
#include <QSaveFile>
#include <QtEndian>

#include <array>

namespace {

// Registers the font file at `path` with the font database. A file on disk by
// its path: the database reads what a face needs from the file itself and
// holds no copy of it. A font of the application's resources, stored
// uncompressed, by the resource's own bytes, which are the program's pages:
// by its path, the database would read the whole file into memory for the
// rest of the run, and again for each face made of it.
int addFont(const QString& path)
{
    if (path.startsWith(QLatin1Char(':'))) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.size() > 0)
            return QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    }
    return QFontDatabase::addApplicationFont(path);
}

// Font files larger than this are not fonts a card needs.
constexpr qint64 maximumFontFileSize = 64 * 1024 * 1024;

bool isFontFile(const QFileInfo& info)
{
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("ttf") || suffix == QLatin1String("otf");
}

quint16 u16(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

} // namespace

FontLoader::Environment FontLoader::defaultEnvironment()
{
    Environment environment;
    const QString support = PlatformPaths::applicationSupportDirectory();
    if (!support.isEmpty()) {
        environment.userFontsFolder = support + QLatin1Char('/') + QString::fromLatin1(PlatformPaths::bundleIdentifier)
            + QStringLiteral("/Fonts");
    }
    environment.fallbackFontSources = {QStringLiteral(":/fonts/Arial.ttf"), QStringLiteral(":/fonts/Times New Roman.ttf"),
                                       QStringLiteral(":/fonts/Helvetica.otf")};
    environment.hasFamily = [](const QString& family) { return DesignFonts::hasStandIn(family); };
    return environment;
}

FontLoader::FontLoader() : FontLoader(defaultEnvironment()) {}

FontLoader::FontLoader(Environment environment) : m_environment(std::move(environment)) {}

const QStringList& FontLoader::systemFamilies()
{
    static const QStringList families = {
        QStringLiteral("Arial"),         QStringLiteral("Helvetica"),      QStringLiteral("Helvetica Neue"),
        QStringLiteral("Times New Roman"), QStringLiteral("Times"),        QStringLiteral("Courier"),
        QStringLiteral("Courier New"),   QStringLiteral("Georgia"),        QStringLiteral("Palatino"),
        QStringLiteral("Verdana"),       QStringLiteral("Zapfino"),        QStringLiteral("Hoefler Text"),
        QStringLiteral("American Typewriter"),
    };
    return families;
}

void FontLoader::loadAllFonts()
{
    const StartFiles start = startFiles(m_environment);
    for (const QString& file : start.files)
        registerInspected(inspect(file));
    finishStart(start);
}

FontLoader::StartFiles FontLoader::startFiles(const Environment& environment)
{
    // The application's own fonts first; unlike a search that stops at the
    // first folder with fonts, the user's folder is registered as well.
    StartFiles start;
    start.files = fontFiles(environment.resourceFontsFolder);

    std::optional<QString> folder;
    if (!environment.userFontsFolder.isEmpty() && QFileInfo::exists(environment.userFontsFolder))
        folder = environment.userFontsFolder;
    if (!folder)
        folder = createUserFontsDirectory(environment);
    if (!folder)
        return start;

    std::optional<QStringList> files = listFontFiles(*folder);
    if (files && files->isEmpty()) {
        prepareFallbackFonts(environment, *folder);
        files = listFontFiles(*folder);
    }
    if (files)
        start.files += *files;
    start.useSystemFonts = true;
    return start;
}

void FontLoader::finishStart(const StartFiles& files)
{
    if (files.useSystemFonts && loadedFonts.isEmpty())
        loadSystemFonts();
}

void FontLoader::registerFont(const QString& path)
{
    registerInspected(inspect(path));
}

FontLoader::Inspection FontLoader::inspect(const QString& path)
{
    // Seeds of this process: two files are taken for one only when their
    // bytes are equal, not when someone made their hashes collide.
    static const std::array<size_t, 2> seeds = [] {
        std::array<size_t, 2> s{};
        for (size_t& seed : s)
            seed = size_t(QRandomGenerator::system()->generate64());
        return s;
    }();

    Inspection result;
    result.path = path;
    result.name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumFontFileSize) {
        result.error = FontLoaderError::dataProviderCreationFailed();
        return result;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty() && file.error() != QFileDevice::NoError) {
        result.error = FontLoaderError::dataProviderCreationFailed();
        return result;
    }
    const QRawFont raw(data, 12.0);
    if (!raw.isValid()) {
        result.error = FontLoaderError::cgFontCreationFailed();
        return result;
    }
    result.familyName = raw.familyName();
    result.postScriptName = postScriptNameFromNameTable(raw.fontTable("name"));
    QDataStream identity(&result.identity, QIODevice::WriteOnly);
    identity << qint64(data.size());
    for (const size_t seed : seeds)
        identity << quint64(qHash(QByteArrayView(data), seed));
    return result;
}

void FontLoader::registerInspected(const Inspection& inspection)
{
    const QString& name = inspection.name;
    if (inspection.error) {
        fontRegistrationErrors.insert(name, *inspection.error);
        return;
    }
    QStringList families;
    if (m_registeredIdentities.contains(inspection.identity)) {
        // Already registered (the same bytes under another name): counts as registered.
        families = QStringList{inspection.familyName};
    } else {
        const int id = addFont(inspection.path);
        if (id < 0) {
            // The font database gives no reason.
            fontRegistrationErrors.insert(name, FontLoaderError::registrationFailed());
            return;
        }
        m_registeredIdentities.insert(inspection.identity);
        families = QFontDatabase::applicationFontFamilies(id);
    }

    if (inspection.postScriptName.isEmpty())
        return; // registered, but without a name to enter it under
    QFont font(families.isEmpty() ? inspection.familyName : families.first());
    font.setPointSizeF(12.0);
    loadedFonts.insert(name, LoadedFont{inspection.postScriptName, families, font});
}

std::optional<QStringList> FontLoader::listFontFiles(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return std::nullopt;
    QStringList files;
    // QDir::Files without QDir::Hidden: hidden files are skipped; no descent into subfolders.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (isFontFile(info))
            files.append(info.filePath());
    }
    return files;
}

QStringList FontLoader::fontFiles(const QString& folder)
{
    return listFontFiles(folder).value_or(QStringList{});
}

std::optional<QString> FontLoader::userFontsDirectory() const
{
    const QString& folder = m_environment.userFontsFolder;
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return std::nullopt;
    return folder;
}

std::optional<QString> FontLoader::createUserFontsDirectory()
{
    return createUserFontsDirectory(m_environment);
}

std::optional<QString> FontLoader::createUserFontsDirectory(const Environment& environment)
{
    const QString& folder = environment.userFontsFolder;
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    prepareFallbackFonts(environment, folder);
    return folder;
}

void FontLoader::prepareFallbackFonts(const QString& folder)
{
    prepareFallbackFonts(m_environment, folder);
}

void FontLoader::prepareFallbackFonts(const Environment& environment, const QString& folder)
{
    for (const QString& source : environment.fallbackFontSources) {
        const QString destination = QDir(folder).filePath(QFileInfo(source).fileName());
        if (QFileInfo::exists(destination))
            continue; // never overwrite a font the folder already has
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            continue; // a missing fallback is skipped
        QSaveFile out(destination);
        if (!out.open(QIODevice::WriteOnly))
            continue;
        out.write(in.readAll());
        if (!out.commit())
            continue;
    }
}

void FontLoader::loadSystemFonts()
{
    for (const QString& family : systemFamilies()) {
        if (!m_environment.hasFamily || !m_environment.hasFamily(family))
            continue;
        QFont font(DesignFonts::familyForDesignName(family));
        font.setPointSizeF(12.0);
        loadedFonts.insert(family + QStringLiteral(".ttf"), LoadedFont{QString(), QStringList{family}, font});
    }
}

QString FontLoader::postScriptNameFromNameTable(const QByteArray& table)
{
    // Header: format, count, stringOffset; then records of six 16-bit fields:
    // platformID, encodingID, languageID, nameID, length, offset.
    if (table.size() < 6)
        return {};
    const quint16 count = u16(table, 2);
    const qsizetype storage = u16(table, 4);
    QString macRoman;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype record = 6 + i * 12;
        if (record + 12 > table.size())
            break;
        const quint16 platform = u16(table, record);
        const quint16 nameId = u16(table, record + 6);
        const qsizetype length = u16(table, record + 8);
        const qsizetype offset = storage + u16(table, record + 10);
        if (nameId != 6 || length == 0 || offset + length > table.size())
            continue;
        if (platform == 0 || platform == 3) {
            // UTF-16, big-endian.
            QString name;
            for (qsizetype at = offset; at + 1 < offset + length; at += 2)
                name += QChar(u16(table, at));
            if (!name.isEmpty())
                return name;
        } else if (platform == 1 && macRoman.isEmpty()) {
            // PostScript names are printable ASCII.
            macRoman = QString::fromLatin1(table.constData() + offset, length);
        }
    }
    return macRoman;
}
