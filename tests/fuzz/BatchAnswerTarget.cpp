// The batch answer of the web service (DownloadImageDataMAC2): any bytes give
// entries or the one "cannot parse" error; an entry always has bytes.
#include "FuzzTargets.h"

#include "library/LibraryError.h"
#include "library/SOAPService.h"

QString fuzz::checkBatchAnswer(QByteArrayView bytes)
{
    QList<SOAPService::BatchEntry> entries;
    try {
        entries = SOAPService::parseBatchResponse(rawBytes(bytes));
    } catch (const URLError& e) {
        return e.code() == URLError::Code::cannotParseResponse ? QString()
                                                              : QStringLiteral("unexpected error: ") + e.localizedDescription();
    } catch (const std::exception& e) {
        return QStringLiteral("unexpected exception: ") + QString::fromUtf8(e.what());
    }
    for (const auto& entry : entries) {
        if (entry.data.isEmpty())
            return QStringLiteral("an entry without bytes: ") + entry.path;
    }
    return {};
}
