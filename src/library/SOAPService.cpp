#include "library/SOAPService.h"

#include "library/BatchImageDataParser.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <QUrl>
#include <QUtf8StringView>
#include <QXmlStreamReader>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr const char* xmlDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
constexpr const char* soapNS = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* xsiNS = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* xsdNS = "http://www.w3.org/2001/XMLSchema";

QString envelopeStartXsiFirst()
{
    return QStringLiteral(R"(<soap:Envelope xmlns:xsi="%1" xmlns:xsd="%2" xmlns:soap="%3">)")
        .arg(QLatin1String(xsiNS), QLatin1String(xsdNS), QLatin1String(soapNS));
}

QString envelopeStartSoapFirst()
{
    return QStringLiteral(R"(<soap:Envelope xmlns:soap="%1" xmlns:xsi="%2" xmlns:xsd="%3">)")
        .arg(QLatin1String(soapNS), QLatin1String(xsiNS), QLatin1String(xsdNS));
}

// The text of a body, or the empty text when it is not valid UTF-8.
QString utf8OrEmpty(const QByteArray& body)
{
    if (!QUtf8StringView(body).isValidUtf8())
        return {};
    return QString::fromUtf8(body);
}

URLError::Code codeForReplyError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return URLError::Code::cannotConnectToHost;
    case QNetworkReply::HostNotFoundError: return URLError::Code::cannotFindHost;
    case QNetworkReply::TimeoutError: return URLError::Code::timedOut;
    case QNetworkReply::OperationCanceledError: return URLError::Code::timedOut; // the transfer limit
    case QNetworkReply::RemoteHostClosedError: return URLError::Code::networkConnectionLost;
    case QNetworkReply::ProtocolUnknownError: return URLError::Code::unsupportedURL;
    case QNetworkReply::ProtocolFailure: return URLError::Code::networkConnectionLost;
    default: return URLError::Code::unknown;
    }
}

// Counts the bytes of one single-file download and reports the fraction when
// the answer announced its length.
struct ProgressDelegate {
    SOAPService::ProgressHandler progressHandler;
    qint64 totalBytes = 0;
    qint64 receivedBytes = 0;

    void responseReceived(qint64 announcedLength) { totalBytes = announcedLength; }
    void dataReceived(qint64 total)
    {
        receivedBytes = total;
        if (totalBytes > 0 && progressHandler)
            progressHandler(double(receivedBytes) / double(totalBytes));
    }
};

// An answer whose length is announced and at most this is received into one
// buffer of that length, written by the connection's thread as the bytes
// come and read in place: the network thread, which serves every transfer,
// then copies nothing. Larger ones (or ones of unknown length) arrive in
// blocks; a length announced but not sent costs no more than this.
constexpr int wholeAnswerBufferBytes = 64 * 1024 * 1024;

// The answer's buffer, when it is received whole into one, is asked to be
// backed by large pages while the answer comes: megabytes of new memory are
// otherwise met a page at a time, and each first touch of a page stops the
// connection's thread. Once the answer is in, the range goes back to small
// pages, so memory the allocator later hands out there is not taken in large
// pages for small needs.
void useLargePages(QNetworkReply* reply, bool use)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    const QVariant whole = reply->attribute(QNetworkRequest::DownloadBufferAttribute);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!whole.isValid() || !length.isValid())
        return;
    const auto buffer = whole.value<QSharedPointer<char>>();
    static const auto page = quintptr(::sysconf(_SC_PAGESIZE));
    const auto start = (quintptr(buffer.data()) + page - 1) & ~(page - 1);
    const auto end = (quintptr(buffer.data()) + quintptr(length.toLongLong())) & ~(page - 1);
    if (buffer && end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, use ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
    Q_UNUSED(reply);
    Q_UNUSED(use);
#endif
}

// How much of an answer has been handed on.
struct Consumed {
    qint64 bytes = 0;
};

// Hands what `reply` holds and `consumed` has not yet seen to `consume`.
// From an answer received whole into one buffer: the new bytes in place,
// never copied, with the buffer as their owner (the reply's bytes stay
// unread). Otherwise all that is there at once: copied once (shared when it
// is a single block); reading a large block in smaller pieces would copy
// what is left of it again and again, which on a fast connection kept the
// network thread busy for tens of milliseconds per block and held up every
// other transfer.
void consumeAvailable(QNetworkReply* reply, Consumed& consumed,
                      const std::function<void(SOAPService::AnswerPiece)>& consume)
{
    const QVariant whole = reply->attribute(QNetworkRequest::DownloadBufferAttribute);
    if (whole.isValid()) {
        const auto buffer = whole.value<QSharedPointer<char>>();
        // Nothing is read from the reply: all it holds is in the buffer.
        const qint64 received = reply->bytesAvailable();
        if (!buffer || received <= consumed.bytes)
            return;
        consume({QByteArray::fromRawData(buffer.data() + consumed.bytes, received - consumed.bytes), buffer});
        consumed.bytes = received;
        return;
    }
    while (reply->bytesAvailable() > 0) {
        QByteArray piece = reply->read(reply->bytesAvailable());
        if (piece.isEmpty())
            break;
        consumed.bytes += piece.size();
        consume({std::move(piece), {}});
    }
}

// A batch answer's pieces, parsed in order on a pool thread as they arrive.
// The network thread only hands them over: it serves every transfer, and
// parsing megabytes of Base64 there would hold up the other answers and the
// next requests. Each answer has its own feed, so answers arriving side by
// side are parsed side by side.
class BatchFeed : public std::enable_shared_from_this<BatchFeed> {
public:
    // `arrived`, when given, is handed the entries read, a group at a time.
    BatchFeed(QThreadPool* pool, SOAPService::EntriesHandler arrived) : pool_(pool), arrived_(std::move(arrived)) {}

    // From the network thread.
    void push(SOAPService::AnswerPiece piece)
    {
        std::lock_guard lock(mutex_);
        pieces_.push_back(std::move(piece));
        if (scheduled_ || draining_ || closed_)
            return;
        scheduled_ = true;
        pool_->start([self = shared_from_this()] { self->drainScheduled(); });
    }

    // Once the whole answer is in: parses what is left on the calling thread
    // and reads the result. Waits only for a drain already running, never for
    // one still queued, so a full pool cannot hold it up.
    bool finish()
    {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !draining_; });
            closed_ = true;
            draining_ = true;
        }
        drain();
        return parser_.finish();
    }

    // Once the answer was cancelled: waits for a drain running and stops
    // the feed, so nothing is handed over any more.
    void abandon()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !draining_; });
        closed_ = true;
        pieces_.clear();
    }

    // Once the answer failed (cut off, or unreadable from some point on):
    // what came before the failure is read, and the entries read whole are
    // handed over before the failure is told, so a design that arrived
    // whole is kept whatever became of the rest. Nothing is handed over
    // after this.
    void salvage()
    {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !draining_; });
            closed_ = true;
            draining_ = true;
        }
        drain();
        handOverRead();
    }

    // After finish() failed: the entries read whole before the failure.
    void handOverRead()
    {
        if (arrived_ && !parser_.results().isEmpty())
            arrived_(parser_.takeResults());
    }

    BatchImageDataParser& parser() { return parser_; }

private:
    void drainScheduled()
    {
        {
            std::lock_guard lock(mutex_);
            scheduled_ = false;
            if (draining_ || closed_)
                return;
            draining_ = true;
        }
        drain();
    }

    // Called with draining_ set; clears it once nothing is left.
    void drain()
    {
        for (;;) {
            SOAPService::AnswerPiece piece;
            {
                std::lock_guard lock(mutex_);
                if (pieces_.empty()) {
                    if (!closed_)
                        draining_ = false;
                    idle_.notify_all();
                    return;
                }
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            parser_.feed(piece.bytes);
            // Handed over while the rest of the answer comes; a feed that
            // failed hands over nothing more.
            if (arrived_ && parser_.results().size() >= SOAPService::entriesPerGroup)
                arrived_(parser_.takeResults());
        }
    }

    QThreadPool* pool_;
    SOAPService::EntriesHandler arrived_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<SOAPService::AnswerPiece> pieces_;
    bool scheduled_ = false; // a drain is queued on the pool
    bool draining_ = false;  // a thread is parsing
    bool closed_ = false;    // finish() took over
    BatchImageDataParser parser_;
};

} // namespace

struct SOAPService::Private {
    QThread thread;
    QObject* worker = nullptr;            // lives on `thread`
    // Made on `thread` as needed, children of worker, each beside the
    // number of its requests still out; touched on `thread` only. One
    // manager receives its answers one after the other (its connection
    // thread keeps reading an answer that keeps coming before it turns to
    // the next), so requests out together go through managers of their own.
    QList<QPair<QNetworkAccessManager*, int>> managers;
    static constexpr int maximumManagers = 4;
    // The cookies of every manager, so the service sees one client whichever
    // manager a request goes through; made with the first manager, a child
    // of worker.
    QNetworkCookieJar* cookies = nullptr;
    QNetworkAccessManager* makeManager();
    // The manager with the fewest requests out, a new one while every one
    // is busy and there are fewer than maximumManagers; counts the request.
    QNetworkAccessManager* leastBusyManager();
    void requestEnded(QNetworkAccessManager* manager);
    mutable std::mutex mutex;
    QString endpointOverride;
    std::chrono::milliseconds timeout = SOAPService::defaultTransferTimeout;
    std::chrono::milliseconds stallTimeout = SOAPService::defaultStallTimeout;
    std::atomic<bool> stopped = false;
    SettingsStore* settings = nullptr;
    // Batch answers are read here: on the network thread a large one would
    // hold up every other transfer, and the main thread must not wait on it.
    QThreadPool answerReaders;
};

QNetworkAccessManager* SOAPService::Private::leastBusyManager()
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < managers.size(); ++i) {
        if (best < 0 || managers[i].second < managers[best].second)
            best = i;
    }
    if (best < 0 || (managers[best].second > 0 && managers.size() < maximumManagers)) {
        managers.append({makeManager(), 0});
        best = managers.size() - 1;
    }
    ++managers[best].second;
    return managers[best].first;
}

// Every manager is set up here, alike: what one request carries (cookies,
// and the redirect and proxy defaults of a fresh manager), each carries.
QNetworkAccessManager* SOAPService::Private::makeManager()
{
    auto* manager = new QNetworkAccessManager(worker);
    if (!cookies)
        cookies = new QNetworkCookieJar(worker);
    manager->setCookieJar(cookies);
    // Taking the jar made the manager its parent: it stays the worker's, so
    // no manager's end takes it from the others.
    cookies->setParent(worker);
    return manager;
}

void SOAPService::Private::requestEnded(QNetworkAccessManager* manager)
{
    for (auto& [candidate, out] : managers) {
        if (candidate == manager)
            --out;
    }
}

SOAPService::SOAPService(SettingsStore* settings) : d(std::make_unique<Private>())
{
    d->settings = settings ? settings : &SettingsStore::standard();
    d->worker = new QObject;
    d->worker->moveToThread(&d->thread);
    QObject::connect(&d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread.setObjectName(QStringLiteral("SOAPService network"));
    d->thread.start();
    d->answerReaders.setObjectName(QStringLiteral("SOAPService answers"));
}

SOAPService::~SOAPService()
{
    shutdown();
}

void SOAPService::shutdown()
{
    if (d->stopped.exchange(true))
        return;
    d->thread.quit();
    d->thread.wait();
    d->answerReaders.waitForDone();
}

QString SOAPService::endpoint() const
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->endpointOverride.isEmpty())
            return d->endpointOverride;
    }
    const QString forThisRun = qEnvironmentVariable(endpointEnvironmentVariable);
    if (!forThisRun.isEmpty())
        return forThisRun;
    return d->settings->stringValue(QLatin1String(endpointSettingsKey), QLatin1String(defaultEndpoint));
}

void SOAPService::setEndpoint(const QString& url)
{
    std::lock_guard lock(d->mutex);
    d->endpointOverride = url;
}

void SOAPService::setTransferTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(d->mutex);
    d->timeout = timeout;
}

std::chrono::milliseconds SOAPService::transferTimeout() const
{
    std::lock_guard lock(d->mutex);
    return d->timeout;
}

void SOAPService::setStallTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(d->mutex);
    d->stallTimeout = timeout;
}

std::chrono::milliseconds SOAPService::stallTimeout() const
{
    std::lock_guard lock(d->mutex);
    return d->stallTimeout;
}

QString SOAPService::escapeXML(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return s;
}

QString SOAPService::pathElement(const QString& path)
{
    return QStringLiteral("<string>") + escapeXML(path) + QStringLiteral("</string>");
}

QByteArray SOAPService::helloWorldEnvelope()
{
    const QStringList lines{
        QLatin1String(xmlDeclaration),
        envelopeStartXsiFirst(),
        QStringLiteral("  <soap:Body>"),
        QStringLiteral(R"(    <HelloWorld xmlns="%1" />)").arg(QLatin1String(namespaceURI)),
        QStringLiteral("  </soap:Body>"),
        QStringLiteral("</soap:Envelope>"),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray SOAPService::downloadImageDataBatchEnvelope(int productID, const QString& productLine,
                                                        const QStringList& paths)
{
    QStringList elements;
    for (const QString& path : paths)
        elements << pathElement(path);
    // The product line is escaped too: a value with markup characters must
    // not change the request's structure.
    const QStringList lines{
        QLatin1String(xmlDeclaration),
        envelopeStartXsiFirst(),
        QStringLiteral("  <soap:Body>"),
        QStringLiteral(R"(    <DownloadImageDataMAC2 xmlns="%1">)").arg(QLatin1String(namespaceURI)),
        QStringLiteral("      <productID>%1</productID>").arg(productID),
        QStringLiteral("      <productLine>") + escapeXML(productLine) + QStringLiteral("</productLine>"),
        QStringLiteral("      <paths>"),
        QStringLiteral("        ") + elements.join(QStringLiteral("\n            ")),
        QStringLiteral("      </paths>"),
        QStringLiteral("    </DownloadImageDataMAC2>"),
        QStringLiteral("  </soap:Body>"),
        QStringLiteral("</soap:Envelope>"),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray SOAPService::downloadImageDataEnvelope(int productID, const QString& productLine, const QString& appPath)
{
    // Path and product line are escaped as in the batch request, so a file
    // name with "&" or "<" still makes a well-formed request.
    const QStringList lines{
        QLatin1String(xmlDeclaration),
        envelopeStartSoapFirst(),
        QStringLiteral("  <soap:Body>"),
        QStringLiteral(R"(    <DownloadImageDataMAC xmlns="%1">)").arg(QLatin1String(namespaceURI)),
        QStringLiteral(R"(      <productID xsi:type="xsd:int">%1</productID>)").arg(productID),
        QStringLiteral(R"(      <productLine xsi:type="xsd:string">)") + escapeXML(productLine)
            + QStringLiteral("</productLine>"),
        QStringLiteral(R"(      <appPath xsi:type="xsd:string">)") + escapeXML(appPath) + QStringLiteral("</appPath>"),
        QStringLiteral("    </DownloadImageDataMAC>"),
        QStringLiteral("  </soap:Body>"),
        QStringLiteral("</soap:Envelope>"),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QList<SOAPService::BatchEntry> SOAPService::parseBatchResponse(const QByteArray& body)
{
    BatchImageDataParser parser;
    if (!parser.parse(body))
        throw URLError(URLError::Code::cannotParseResponse, {}, parser.errorString());
    return parser.results();
}

QByteArray SOAPService::extractDownloadResult(const QByteArray& body)
{
    const QString text = utf8OrEmpty(body);
    // Literals, not function statics: this runs on the network thread, which
    // must not touch anything torn down at exit.
    constexpr QLatin1StringView startTag("<DownloadImageDataMACResult>");
    constexpr QLatin1StringView endTag("</DownloadImageDataMACResult>");
    const qsizetype start = text.indexOf(startTag);
    if (start < 0) {
        // A fault in place of the result: the server said why.
        const QString reason = faultMessage(body);
        if (!reason.isEmpty())
            throw URLError::fromServer(URLError::Code::cannotParseResponse, {}, reason);
        throw URLError(URLError::Code::cannotParseResponse);
    }
    const qsizetype contentStart = start + startTag.size();
    const qsizetype end = text.indexOf(endTag, contentStart);
    if (end < 0)
        throw URLError(URLError::Code::cannotParseResponse);
    const QStringView content = QStringView(text).mid(contentStart, end - contentStart);
    for (QChar c : content) {
        if (c.unicode() > 0x7f)
            throw URLError(URLError::Code::cannotParseResponse, {}, QStringLiteral("invalid Base64"));
    }
    auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::Base64Encoding
                                                                          | QByteArray::AbortOnBase64DecodingErrors);
    // Invalid or empty data is a failed download, never an empty file.
    if (!decoded)
        throw URLError(URLError::Code::cannotParseResponse, {}, QStringLiteral("invalid Base64"));
    if ((*decoded).isEmpty())
        throw URLError(URLError::Code::cannotParseResponse, {}, QStringLiteral("empty data"));
    return *decoded;
}

QString SOAPService::faultMessage(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray head = body.left(maximumFaultBytes);
    QXmlStreamReader xml(head);
    bool inReason = false; // SOAP 1.2: Fault/Reason/Text
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"faultstring" || (inReason && name == u"Text"))
            return xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == u"Reason")
            inReason = true;
    }
    // Not a fault; a plain-text error answer speaks for itself.
    if (contentType.trimmed().toLower().startsWith("text/plain"))
        return utf8OrEmpty(head);
    return {};
}

QFuture<QByteArray> SOAPService::post(const QString& action, const QByteArray& envelope, ProgressHandler progress,
                                      std::function<void(AnswerPiece)> consume)
{
    const QString endpointText = endpoint();
    const QUrl url(endpointText, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return failedFuture<QByteArray>(URLError(URLError::Code::badURL, {}, endpointText));
    if (d->stopped)
        return failedFuture<QByteArray>(URLError(URLError::Code::cancelled, url));

    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    const int timeoutMs = int(transferTimeout().count());
    const int stallMs = int(stallTimeout().count());
    Private* dp = d.get();

    const bool queued = QMetaObject::invokeMethod(
        d->worker,
        [dp, promise, url, action, envelope, progress, timeoutMs, stallMs, consume] {
            QNetworkAccessManager* manager = dp->leastBusyManager();
            QNetworkRequest request(url);
            request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
            request.setRawHeader("SOAPAction", QByteArray(namespaceURI) + action.toUtf8());
            request.setRawHeader("User-Agent", "Mozilla/5.0");
            request.setTransferTimeout(timeoutMs);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            if (consume)
                request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, wholeAnswerBufferBytes);

            QNetworkReply* reply = manager->post(request, envelope);
            QObject::connect(reply, &QObject::destroyed, dp->worker, [dp, manager] { dp->requestEnded(manager); });
            auto delegate = std::make_shared<ProgressDelegate>();
            delegate->progressHandler = progress;
            auto tooLarge = std::make_shared<bool>(false);

            // Restarted by every piece of the answer; aborting gives the
            // error of the transfer limit, so it reads as a timeout.
            auto* stall = new QTimer(reply);
            stall->setSingleShot(true);
            stall->setInterval(stallMs);
            QObject::connect(stall, &QTimer::timeout, reply, [reply] { reply->abort(); });
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, delegate, stall] {
                useLargePages(reply, true);
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                delegate->responseReceived(length.isValid() ? length.toLongLong() : -1);
                stall->start();
            });
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [reply, delegate, tooLarge, stall](qint64 received, qint64) {
                                 if (received > maximumAnswerSize) {
                                     *tooLarge = true;
                                     reply->abort();
                                     return;
                                 }
                                 stall->start();
                                 delegate->dataReceived(received);
                             });
            QObject::connect(reply, &QNetworkReply::finished, stall, &QTimer::stop);
            auto consumed = std::make_shared<Consumed>();
            if (consume) {
                QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, consumed, consume] {
                    // A failed answer's body is kept for its fault message.
                    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                    const int code = status.isValid() ? status.toInt() : 0;
                    if (code < 200 || code > 299)
                        return;
                    consumeAvailable(reply, *consumed, consume);
                });
            }
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, url, tooLarge, consumed, consume] {
                reply->deleteLater();
                useLargePages(reply, false);
                const auto error = reply->error();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                try {
                    if (*tooLarge)
                        throw URLError(URLError::Code::cannotParseResponse, url, QStringLiteral("answer too large"));
                    // Transport failures first: connection, timeout, lost connection.
                    if (error != QNetworkReply::NoError && int(error) < 200)
                        throw URLError(codeForReplyError(error), url, reply->errorString());
                    const int code = status.isValid() ? status.toInt() : 0;
                    if (code < 200 || code > 299) {
                        // Keep the server's reason ("File not found: …") for the user.
                        const QString reason = faultMessage(
                            reply->read(maximumFaultBytes), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
                        if (!reason.trimmed().isEmpty())
                            throw URLError::fromServer(URLError::Code::badServerResponse, url, reason);
                        throw URLError(URLError::Code::badServerResponse);
                    }
                    // A 2xx answer that still failed (cut short, bad framing).
                    if (error != QNetworkReply::NoError)
                        throw URLError(codeForReplyError(error), url, reply->errorString());
                    QByteArray rest;
                    if (consume)
                        consumeAvailable(reply, *consumed, consume);
                    else
                        rest = reply->readAll();
                    promise->addResult(std::move(rest));
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    if (!queued) {
        promise->setException(std::make_exception_ptr(URLError(URLError::Code::cancelled, url)));
        promise->finish();
    }
    return future;
}

QFuture<bool> SOAPService::helloWorld()
{
    return post(QStringLiteral("HelloWorld"), helloWorldEnvelope(), {})
        .then(QtFuture::Launch::Sync,
              [](const QByteArray& body) { return utf8OrEmpty(body).contains(QStringLiteral("Hello World")); });
}

QFuture<QByteArray> SOAPService::downloadImageData(int productID, const QString& productLine, const QString& appPath,
                                                   ProgressHandler progressHandler)
{
    return post(QStringLiteral("DownloadImageDataMAC"), downloadImageDataEnvelope(productID, productLine, appPath),
                std::move(progressHandler))
        .then(&d->answerReaders, [](const QByteArray& body) { return extractDownloadResult(body); });
}

QFuture<QList<SOAPService::BatchEntry>> SOAPService::downloadImageDataBatch(int productID, const QString& productLine,
                                                                            const QStringList& paths,
                                                                            std::function<void()> received,
                                                                            EntriesHandler arrived)
{
    // The answer (megabytes of Base64) is read as it arrives, so reading it
    // overlaps its transfer instead of following it.
    auto feed = std::make_shared<BatchFeed>(&d->answerReaders, std::move(arrived));
    return post(QStringLiteral("DownloadImageDataMAC2"), downloadImageDataBatchEnvelope(productID, productLine, paths),
                {}, [feed](AnswerPiece piece) { feed->push(std::move(piece)); })
        .then(&d->answerReaders, [feed, received](QFuture<QByteArray> answer) {
            try {
                answer.waitForFinished(); // rethrows what the transfer failed with
            } catch (...) {
                // The entries that came whole are handed over before the
                // failure is told; none after it.
                feed->salvage();
                throw;
            }
            if (answer.isCanceled()) {
                feed->abandon();
                throw URLError(URLError::Code::cancelled);
            }
            if (received)
                received();
            if (!feed->finish()) {
                feed->handOverRead();
                throw URLError(URLError::Code::cannotParseResponse, {}, feed->parser().errorString());
            }
            return feed->parser().takeResults();
        });
}
