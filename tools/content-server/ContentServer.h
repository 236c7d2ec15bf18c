#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// A small server of the content web service protocol (SOAP 1.1 over HTTP/1.1
// POST at "/ESDWebservice.asmx": HelloWorld, DownloadImageDataMAC and
// DownloadImageDataMAC2) that serves the files below one root folder.
//
// It runs on a thread of its own, so a test may block while it answers, and
// listens on 127.0.0.1 only. Paths are resolved inside the root; anything
// that would leave it (.., absolute paths, links pointing out) is not found.
// Batch requests for the catalogue's product (the thumbnails) are answered
// from the file of the same path below "Thumbnails" when there is one: a
// graphic's catalogue name is also its thumbnail's, and a single download of
// that name gets the graphic itself.
//
// For tests it counts every request, keeps the latest ones (a bounded number,
// so a long run does not grow) and can inject faults.
class ContentServer {
public:
    // The folder below the root that holds thumbnails kept apart.
    static constexpr const char* thumbnailFolder = "Thumbnails";

    struct Faults {
        std::chrono::milliseconds delay{0}; // wait this long before answering
        // Each further request after these faults were set waits this much
        // longer again: answers come one after another, not all at once.
        std::chrono::milliseconds delayStep{0};
        // Answers wait until this many requests have arrived since these
        // faults were set, then go all at once: requests made one after
        // another, each waiting for its answer, get none.
        int holdAnswersUntil = 0;
        int httpStatus = 0;                 // answer every request with this status and a SOAP fault
        bool truncate = false;              // announce the whole length, send half of it, close
        bool truncateBatches = false;       // the same, for batch answers only
        bool stall = false;                 // announce the whole length, send half of it, then nothing more
        bool invalidBase64 = false;         // file data with a character outside the Base64 alphabet
        bool emptyData = false;             // file data empty
        QSet<QString> omitPaths;            // left out of batch answers
        QSet<QString> failPaths;            // single downloads of these answer 500
        QHash<QString, QString> answerPaths; // batch entries name this path instead of the one asked for
        QHash<QString, QByteArray> answerData; // batch entries of these paths carry these bytes, not the file's
        // Batch answers name these paths a second time, right after their own
        // entry, carrying these bytes.
        QHash<QString, QByteArray> repeatPaths;
    };

    struct Request {
        QString soapAction;  // the SOAPAction header
        QString operation;   // HelloWorld, DownloadImageDataMAC, DownloadImageDataMAC2 or empty
        QByteArray body;
        QStringList paths;   // appPath, or the batch's paths
        QString productID;
        QString productLine;
    };

    explicit ContentServer(const QString& rootFolder);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Starts listening on 127.0.0.1 (port 0: any free port). False when the
    // port cannot be bound.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // http://127.0.0.1:PORT/ESDWebservice.asmx
    QString endpoint() const;

    void setFaults(const Faults& faults);
    Faults faults() const;
    // Prints one line per request to standard output (the program does).
    void setLogging(bool enabled);

    // The latest requests, oldest first: at most requestLogLimit() of them.
    QList<Request> requests() const;
    // Every request since the start or the last clearRequests().
    int requestCount() const;
    void clearRequests();
    // How many requests requests() keeps (default 1000; 0 keeps none).
    void setRequestLogLimit(int limit);
    int requestLogLimit() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
