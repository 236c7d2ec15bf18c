#include "editing/DocumentFile.h"

#include "platform/WholeFile.h"

namespace DocumentFile {

std::optional<QString> write(const QMRFFile& document, const QString& path)
{
    // Written as the exports are: through every link to the file at the end
    // of the chain (the links stay links), and never in place, so a failed
    // write leaves the old file as it was.
    WholeFile file(path);
    if (!file.create())
        return QStringLiteral("%1: %2").arg(path, file.failure().value_or(QString()));
    if (const QMRFResult<void> written = document.serialize(file); !written) {
        // A write the file refused says more than the writer does.
        const QString reason = file.failure() ? *file.failure()
                               : written.error().description.isEmpty() ? written.error().domain
                                                                        : written.error().description;
        file.cancel();
        return QStringLiteral("%1: %2").arg(path, reason);
    }
    if (!file.commit())
        return QStringLiteral("%1: %2").arg(path, file.failure().value_or(QString()));
    return std::nullopt;
}

} // namespace DocumentFile
