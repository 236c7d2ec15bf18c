#include "library/LibraryLocation.h"

#include "platform/PlatformPaths.h"

#include <mutex>

namespace LibraryLocation {

namespace {
std::mutex providerMutex;
std::function<QString()>& provider()
{
    static std::function<QString()> p;
    return p;
}
} // namespace

std::optional<QString> backupFolder()
{
    QString support;
    {
        std::lock_guard lock(providerMutex);
        support = provider() ? provider()() : PlatformPaths::applicationSupportDirectory();
    }
    if (support.isEmpty())
        return std::nullopt;
    return support + QLatin1Char('/') + QLatin1String(productFolderName) + QLatin1Char('/')
        + QLatin1String(backupFolderName);
}

void setApplicationSupportProvider(std::function<QString()> p)
{
    std::lock_guard lock(providerMutex);
    provider() = std::move(p);
}

} // namespace LibraryLocation
