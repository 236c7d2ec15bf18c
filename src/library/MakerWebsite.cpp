/*
 * Joins a stored or default base address with a page's path, accepts only http and https results
 * with a host, and opens them.
 */
#include "library/MakerWebsite.h"

#include "platform/SettingsStore.h"

#include <QDesktopServices>

namespace MakerWebsite {

QString base(const SettingsStore& settings)
{
    // A setting of nothing but blanks trims to empty and so gives the default.
    const QString stored = settings.stringValue(QLatin1String(settingsKey)).trimmed();
    return stored.isEmpty() ? QLatin1String(defaultBase) : stored;
}

QUrl page(const SettingsStore& settings, const QString& pathAndQuery)
{
    QString address = base(settings);
    // A base ending in "//" joined with "/x" keeps one slash, not three.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const QUrl url(address + pathAndQuery, QUrl::StrictMode);
    const bool web = url.scheme() == u"https" || url.scheme() == u"http";
    if (!url.isValid() || !web || url.host().isEmpty())
        return {};
    return url;
}

bool open(const SettingsStore& settings, const QString& pathAndQuery, const std::function<bool(const QUrl&)>& opener)
{
    const QUrl url = page(settings, pathAndQuery);
    if (!url.isValid())
        return false;
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

} // namespace MakerWebsite
