#include "text/FontManager.h"

#include "text/DesignFonts.h"

#include <QFile>
#include <QFontDatabase>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The string array under "kToolModeFontLimited" of a dictionary property list.
std::optional<QStringList> readFontList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Takes at most 1 << 20 = 1048576 bytes, so the size fits the parser's uint32_t.
    const QByteArray bytes = file.read(1 << 20);
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    // Owns the whole tree; the array and its items below are borrowed from it and must not be
    // freed on their own.
    const std::unique_ptr<void, decltype(&plist_free)> root(raw, &plist_free);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT)
        return std::nullopt;
    plist_t array = plist_dict_get_item(raw, "kToolModeFontLimited");
    if (!array || plist_get_node_type(array) != PLIST_ARRAY)
        return std::nullopt;
    QStringList names;
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(array, i);
        // One item that is not a string rejects the whole list, so the caller falls back instead
        // of offering part of it.
        if (!item || plist_get_node_type(item) != PLIST_STRING)
            return std::nullopt;
        char* value = nullptr;
        plist_get_string_val(item, &value);
        names.append(QString::fromUtf8(value));
        // The library allocates this string for the caller; fromUtf8 has copied it by now.
        std::free(value);
    }
    return names;
}

QStringList sortedPlainly(QStringList names)
{
    // Plain comparison of UTF-16 units: "Zapfino" before "american".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

FontManager::Environment FontManager::defaultEnvironment()
{
    Environment environment;
    environment.availableFontFamilies = [] { return QFontDatabase::families(); };
    environment.hasStandIn = [](const QString& family) { return DesignFonts::hasStandIn(family); };
    return environment;
}

FontManager::FontManager() : FontManager(defaultEnvironment()) {}

FontManager::FontManager(Environment environment) : m_environment(std::move(environment))
{
    const QStringList list = loadToolModeFontList();
    const QStringList families = m_environment.availableFontFamilies();
    QSet<QString> installed(families.cbegin(), families.cend());
    for (const QString& name : list) {
        if (!installed.contains(name) && m_environment.hasStandIn(name))
            installed.insert(name);
    }
    availableFamilyNames = sortedPlainly(filterInstalledFamilies(list, installed));
}

QStringList FontManager::loadToolModeFontList() const
{
    // An empty array still counts as a list and yields no families.
    if (std::optional<QStringList> names = readFontList(m_environment.fontListPath))
        return *names;
    return sortedPlainly(m_environment.availableFontFamilies());
}

QStringList FontManager::filterInstalledFamilies(const QStringList& list, const QSet<QString>& installed)
{
    QStringList kept;
    for (const QString& name : list) {
        if (installed.contains(name))
            kept.append(name);
    }
    return kept;
}
