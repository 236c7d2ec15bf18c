#include "library/LibraryLocation.h"

#include "platform/PlatformPaths.h"

#include <mutex>

namespace LibraryLocation {

namespace {

struct Provider {
    std::mutex mutex;
    std::function<QString()> function;
};

// Worker threads ask for the library folder; made once and never destroyed,
// so one still running while the process exits finds it in place.
Provider& provider()
{
    static Provider* p = new Provider;
    return *p;
}

} // namespace

std::optional<QString> backupFolder()
{
    QString support;
    {
        Provider& p = provider();
        std::lock_guard lock(p.mutex);
        support = p.function ? p.function() : PlatformPaths::applicationSupportDirectory();
    }
    if (support.isEmpty())
        return std::nullopt;
    return support + QLatin1Char('/') + QLatin1String(productFolderName) + QLatin1Char('/')
        + QLatin1String(backupFolderName);
}

void setApplicationSupportProvider(std::function<QString()> p)
{
    Provider& current = provider();
    std::lock_guard lock(current.mutex);
    current.function = std::move(p);
}

} // namespace LibraryLocation
