// The other answers of the web service: a single download (a catalogue file,
// a design, each of the required files) gives bytes or "cannot parse", never
// an empty file; the reason of a failed answer is read from any bytes.
#include "FuzzTargets.h"

#include "library/LibraryError.h"
#include "library/SOAPService.h"

QString fuzz::checkServiceAnswer(QByteArrayView bytes)
{
    const QByteArray body = rawBytes(bytes);
    try {
        if (SOAPService::extractDownloadResult(body).isEmpty())
            return QStringLiteral("a download gave an empty file");
    } catch (const URLError& e) {
        if (e.code() != URLError::Code::cannotParseResponse)
            return QStringLiteral("unexpected error: ") + e.localizedDescription();
    } catch (const std::exception& e) {
        return QStringLiteral("unexpected exception: ") + QString::fromUtf8(e.what());
    }
    for (const char* contentType : {"", "text/xml; charset=utf-8", " Text/Plain"}) {
        const QString reason = SOAPService::faultMessage(body, contentType);
        // Only the head of an answer is read for its reason.
        if (reason.size() > SOAPService::maximumFaultBytes)
            return QStringLiteral("a reason longer than the bytes read for it");
    }
    return {};
}
