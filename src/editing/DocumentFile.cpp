#include "editing/DocumentFile.h"

#include <QSaveFile>

namespace DocumentFile {

std::optional<QString> write(const QMRFFile& document, const QString& path)
{
    QSaveFile file(path);
    // Never the in-place fallback: a failed write must not touch the old file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    if (const QMRFResult<void> written = document.serialize(file); !written) {
        file.cancelWriting();
        const QMRFError& error = written.error();
        return QStringLiteral("%1: %2").arg(path, error.description.isEmpty() ? error.domain : error.description);
    }
    if (!file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace DocumentFile
