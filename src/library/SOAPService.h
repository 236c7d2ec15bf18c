#pragma once

#include "library/BatchImageDataEntry.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class SettingsStore;

// The client of the content web service (SOAP 1.1 over HTTP POST).
//
// Every operation returns a QFuture that either carries its result or fails
// with an exception: URLError (LibraryError.h) for transport, status and
// answer failures. The network runs on a thread of the service's own, so the
// futures may be awaited from any thread but a thread they must hand results
// back to; on the main thread use whenFinished, or in tools and tests
// awaitFuture (both in FutureSupport.h).
//
// Requests carry a 60-second inactivity limit (no byte received for that
// long), not a limit on the whole transfer.
class SOAPService {
public:
    // One entry of a batch answer (its own header, beside its parser).
    using BatchEntry = BatchImageDataEntry;

    // Called with the fraction received of a single download whose answer
    // announces its length; on the network thread, possibly after the
    // download's future has finished. Callers that show it move it themselves.
    using ProgressHandler = std::function<void(double fraction)>;

    // The service's XML namespace; the SOAPAction header is this followed
    // directly by the operation name.
    static constexpr const char* namespaceURI = "http://tallowby.invalid/quillory/content/";
    // The settings key holding the endpoint URL, and its default: the local
    // content server of the run command.
    static constexpr const char* endpointSettingsKey = "contentServiceURL";
    static constexpr const char* defaultEndpoint = "http://127.0.0.1:8765/ESDWebservice.asmx";
    // An endpoint for one run, ahead of the settings and never stored: the
    // run command points the application at a server on another port with it.
    static constexpr const char* endpointEnvironmentVariable = "QUILLORY_CONTENT_SERVICE_URL";
    // What callers pass: the product line of every request, the product id
    // of catalogue files and thumbnail batches (0 for everything else).
    static constexpr const char* standardProductLine = "TQY2022MAC";
    static constexpr int catalogueProductID = 5706;
    static constexpr std::chrono::milliseconds defaultTransferTimeout{60000};
    // Once an answer has begun, a server that sends nothing more for this
    // long has hung mid-answer: the request fails as one that timed out. A
    // server may think long before it answers, not while it sends.
    static constexpr std::chrono::milliseconds defaultStallTimeout{15000};
    // Answers larger than this are refused (cannotParseResponse) rather
    // than buffered.
    static constexpr qint64 maximumAnswerSize = qint64(512) * 1024 * 1024;


    // `settings` holds the endpoint key (SettingsStore::standard() when none)
    // and must outlive this object.
    explicit SOAPService(SettingsStore* settings = nullptr);
    ~SOAPService();
    SOAPService(const SOAPService&) = delete;
    SOAPService& operator=(const SOAPService&) = delete;

    // The endpoint: the one set here, else the environment variable, else
    // the settings key, else the default.
    QString endpoint() const;
    // Sets an endpoint for this instance only; an empty text goes back to the settings.
    void setEndpoint(const QString& url);
    // The inactivity limit of every request of this instance (tests use short ones).
    void setTransferTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds transferTimeout() const;
    // The limit of a silence once an answer has begun (tests use short ones).
    void setStallTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds stallTimeout() const;

    // HelloWorld: true when the answer's body contains "Hello World".
    QFuture<bool> helloWorld();
    // DownloadImageDataMAC: the file at `appPath` on the server. Fails with
    // cannotParseResponse when the answer holds no result, invalid Base64 or
    // no bytes at all.
    QFuture<QByteArray> downloadImageData(int productID, const QString& productLine, const QString& appPath,
                                          ProgressHandler progressHandler = {});
    // DownloadImageDataMAC2: the entries of the answer in its order, each
    // with the path the answer gives (untrusted: check before using it as a
    // file path). Entries missing from the answer or with undecodable or
    // empty data are left out. `received` is called (on a worker) once the
    // whole answer is in, before the rest of it is read.
    //
    // `arrived`, when given, is handed the entries as they are read, a group
    // at a time (on a worker, one group after another, in answer order),
    // and the future's result holds only the ones read last, not handed
    // over. Every group is handed over before the future finishes, also when
    // it fails: entries of an answer that then fails (cut short, not
    // well-formed) may have been handed over.
    using EntriesHandler = std::function<void(QList<BatchEntry> entries)>;
    QFuture<QList<BatchEntry>> downloadImageDataBatch(int productID, const QString& productLine,
                                                      const QStringList& paths, std::function<void()> received = {},
                                                      EntriesHandler arrived = {});
    // Entries are handed to `arrived` once at least this many are read.
    static constexpr qsizetype entriesPerGroup = 32;

    // The request bodies, exactly as sent.
    static QByteArray helloWorldEnvelope();
    static QByteArray downloadImageDataEnvelope(int productID, const QString& productLine, const QString& appPath);
    static QByteArray downloadImageDataBatchEnvelope(int productID, const QString& productLine,
                                                     const QStringList& paths);
    // "&", then "<", ">", '"' and "'" replaced by their entities.
    static QString escapeXML(const QString& text);
    // <string>escaped path</string>
    static QString pathElement(const QString& path);

    // Answer readers; both throw URLError cannotParseResponse.
    static QList<BatchEntry> parseBatchResponse(const QByteArray& body);
    static QByteArray extractDownloadResult(const QByteArray& body);
    // The reason an answer gives for failing: the text of its SOAP fault
    // (faultstring, or the SOAP 1.2 reason), else the whole text of a
    // "text/plain" answer; empty when there is none. Only the first
    // maximumFaultBytes are looked at. The text is the server's, untrusted.
    static QString faultMessage(const QByteArray& body, const QByteArray& contentType = {});
    static constexpr qsizetype maximumFaultBytes = 64 * 1024;

    // The bytes of one piece of an answer read as it arrives; where they point into the answer's
    // whole buffer, `owner` keeps that alive.
    struct AnswerPiece {
        QByteArray bytes;
        QSharedPointer<char> owner;
    };

    // Stops the network thread; later requests fail with `cancelled`.
    void shutdown();

private:
    // `consume`, when given, is handed the body of a successful answer piece
    // by piece as it arrives (on the network thread), and the future's value
    // is then empty.
    QFuture<QByteArray> post(const QString& action, const QByteArray& envelope, ProgressHandler progress,
                             std::function<void(AnswerPiece piece)> consume = {});

    struct Private;
    std::unique_ptr<Private> d;
};
