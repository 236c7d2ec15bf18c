/*
 * Serves files below a root folder as Base64 inside SOAP answers over local HTTP, and can spoil,
 * delay or hold those answers on demand. Sockets live on the server's own thread: accept hooks up
 * a connection, handle collects and parses the request, a pool thread runs build, then send and
 * answer run back on the server's thread. Callers set faults and read the request log from other
 * threads, so that state sits behind one mutex, and a request works on its own copy of the faults.
 */
#include "ContentServer.h"

#include "library/LibraryPath.h"
#include "library/SOAPService.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Applies only while the blank line that ends the headers has not arrived.
constexpr qsizetype maximumHeaderSize = 64 * 1024;
// Compared with the declared Content-Length, so an oversized request is refused without waiting
// for its body.
constexpr qsizetype maximumBodySize = 16 * 1024 * 1024;
constexpr const char* servicePath = "/ESDWebservice.asmx";

// Answers escape their text exactly as the client escapes its requests.
const auto escapeXML = &SOAPService::escapeXML;

constexpr const char envelopeStart[] = R"(<?xml version="1.0" encoding="utf-8"?>)"
                                      R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
                                      R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                                      R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>)";
constexpr const char envelopeEnd[] = "</soap:Body></soap:Envelope>";

QByteArray soapEnvelope(const QByteArray& bodyContent)
{
    return envelopeStart + bodyContent + envelopeEnd;
}

// The message is escaped because it can contain a path from the request, and a bare & or < would
// break the XML.
QByteArray soapFault(const QString& message)
{
    return soapEnvelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + escapeXML(message).toUtf8()
                        + "</faultstring></soap:Fault>");
}

// An injected status can be a number outside this list; the default text still gives it a complete
// status line.
QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The operation element inside the SOAP body, with its values.
struct SoapCall {
    QString operation;
    QString productID;
    QString productLine;
    QStringList paths;
};

// Tracks nesting with a depth counter: 0 is outside the operation, 1 directly inside it, 2 or more
// inside a field. For an operation holding <paths><string>a</string></paths>, paths opens at depth
// 2 and string at 3, and closing string stores "a". Names are compared without their namespace
// prefix.
std::optional<SoapCall> readCall(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    SoapCall call;
    int depthInOperation = 0;
    QString currentField;
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depthInOperation > 0) {
                ++depthInOperation;
                currentField = xml.name().toString();
                text.clear();
            } else if (xml.name() == u"HelloWorld" || xml.name() == u"DownloadImageDataMAC"
                       || xml.name() == u"DownloadImageDataMAC2") {
                call.operation = xml.name().toString();
                depthInOperation = 1;
            }
            break;
        case QXmlStreamReader::Characters:
            // The reader may deliver one text in several pieces, so they are joined until the
            // element closes. Whitespace directly inside the operation sits at depth 1 and is
            // skipped.
            if (depthInOperation > 1)
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depthInOperation > 1) {
                const QString name = xml.name().toString();
                // Only the product ID is trimmed, as it is later compared as text with a number;
                // paths keep their spaces, which may belong to a file name.
                if (name == u"productID")
                    call.productID = text.trimmed();
                else if (name == u"productLine")
                    call.productLine = text;
                else if (name == u"appPath" || name == u"string")
                    call.paths << text;
                // Cleared so that a closing parent element does not see the text of its last
                // child.
                text.clear();
                --depthInOperation;
            } else if (depthInOperation == 1) {
                depthInOperation = 0;
            }
            break;
        default:
            break;
        }
    }
    // A parse error discards the call even if the operation was already read, so a cut-off
    // document is not served in part.
    if (xml.hasError() || call.operation.isEmpty())
        return std::nullopt;
    return call;
}

// Appends the standard Base64 text of `data` to `out`, written in place.
void appendBase64(QByteArray& out, const QByteArray& data)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    // Rounds up to whole groups of three bytes, each giving four characters: 4 bytes make (4 + 2)
    // / 3 * 4 = 8. The loop and the tail below fill exactly this room.
    out.resize(start + (data.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype left = data.size();
    for (; left >= 3; left -= 3, in += 3, o += 4) {
        const unsigned group = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
        o[0] = alphabet[group >> 18];
        o[1] = alphabet[(group >> 12) & 63];
        o[2] = alphabet[(group >> 6) & 63];
        o[3] = alphabet[group & 63];
    }
    // One or two bytes remain and are padded with '='. The single byte 0x4D becomes group
    // 0x4D0000, whose top two sextets are 19 and 16, giving "TQ==".
    if (left > 0) {
        const unsigned group = unsigned(in[0]) << 16 | (left > 1 ? unsigned(in[1]) << 8 : 0u);
        o[0] = alphabet[group >> 18];
        o[1] = alphabet[(group >> 12) & 63];
        o[2] = left > 1 ? alphabet[(group >> 6) & 63] : '=';
        o[3] = '=';
    }
}

} // namespace

// State shared by three kinds of thread. The mutex guards the faults, the request log, the
// counters and the logging flag; sockets and heldAnswers are used only on the server's thread and
// need no lock. The root is set before the thread starts and does not change afterwards.
struct ContentServer::Private {
    // What one connection has received so far.
    struct Connection {
        QByteArray buffer;
        // Once set, whatever else the client sends is read and dropped.
        bool answered = false;
    };

    QString root;
    QThread thread;
    QTcpServer* server = nullptr; // lives on `thread`
    quint16 port = 0;
    mutable std::mutex mutex;
    Faults faults;
    // Also compared with holdAnswersUntil in send; setFaults starts it again from 0, clearRequests
    // leaves it alone.
    int requestsSinceFaults = 0; // numbers the requests for Faults::delayStep
    // Answers held for Faults::holdAnswersUntil, on the server's thread.
    std::vector<std::function<void()>> heldAnswers;
    std::deque<Request> requests; // the latest ones only
    int requestLogLimit = 1000;
    int requestCount = 0;
    bool logging = false;

    // Answers are put together here, so that one large answer does not hold
    // up reading the next requests or sending the answers already made.
    QThreadPool builders;

    void accept();
    void handle(QTcpSocket* socket, Connection& connection);
    // Static, with all its input passed in, so it runs on a pool thread without touching the
    // guarded state.
    static std::pair<int, QByteArray> build(const QString& root, const std::optional<SoapCall>& call, const Faults& f);
    void send(QTcpSocket* socket, const std::optional<SoapCall>& call, int status, const QByteArray& body, const Faults& f);
    void answer(QTcpSocket* socket, int status, const QByteArray& body, bool truncate, bool stall = false);
    bool isLogging() const
    {
        std::lock_guard lock(mutex);
        return logging;
    }
    void log(const QString& line) const
    {
        std::printf("content-server: %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    // The bytes of a file below the root, or none; `files` is the root as
    // resolved for this request.
    static std::optional<QByteArray> readFile(LibraryPath::Root& files, const QString& path)
    {
        const auto resolved = files.resolve(path);
        if (!resolved)
            return std::nullopt;
        QFile file(*resolved);
        // Unbuffered: read straight into the result. A folder does not open.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return std::nullopt;
        return file.readAll();
    }
    // Appends the Base64 text of `data` as the faults want it.
    static void appendData(QByteArray& out, const QByteArray& data, const Faults& f)
    {
        // Takes precedence over invalidBase64: with both set, nothing is written.
        if (f.emptyData)
            return;
        // Remembers where this text begins, so the stray characters land in its middle and not in
        // the markup before it. Neither '*' nor '$' belongs to the Base64 alphabet.
        const qsizetype start = out.size();
        appendBase64(out, data);
        if (f.invalidBase64)
            out.insert(start + (out.size() - start) / 2, "*$");
    }
};

ContentServer::ContentServer(const QString& rootFolder) : d(std::make_unique<Private>())
{
    d->root = QFileInfo(rootFolder).absoluteFilePath();
    // Created without a parent, since an object with a parent cannot be moved to another thread.
    d->server = new QTcpServer;
    // The server is the context object, so accept runs on the thread the server is moved to, not
    // on the caller's.
    QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this] { d->accept(); });
    d->server->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("ContentServer"));
    d->thread.start();
}

// The order matters. Finished builds have queued their answers on the server's thread before the
// blocking call is queued behind them, and that call deletes the server on its own thread while
// its event loop still runs. Only then may the thread stop. Calling this from the server's thread
// would deadlock.
ContentServer::~ContentServer()
{
    d->builders.waitForDone(); // their answers reach the sockets before the server goes
    QMetaObject::invokeMethod(
        d->server, [this] { delete d->server; d->server = nullptr; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

// Blocks until the server's thread has run the lambda, which is why it can write to the local ok
// by reference and why port() is valid on return. With port 0 the system picks a free one and
// serverPort reports it; a failure leaves the port at 0. It must not be called from the server's
// thread.
bool ContentServer::listen(quint16 port)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        d->server,
        [this, port, &ok] {
            ok = d->server->listen(QHostAddress::LocalHost, port);
            d->port = ok ? d->server->serverPort() : 0;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

quint16 ContentServer::port() const
{
    return d->port;
}

QString ContentServer::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(QLatin1String(servicePath));
}

// Affects requests handled from now on; those already taken in keep the copy they were given.
// Restarting the counter makes the next request the first one for delayStep.
void ContentServer::setFaults(const Faults& faults)
{
    std::lock_guard lock(d->mutex);
    d->faults = faults;
    d->requestsSinceFaults = 0;
}

ContentServer::Faults ContentServer::faults() const
{
    std::lock_guard lock(d->mutex);
    return d->faults;
}

void ContentServer::setLogging(bool enabled)
{
    std::lock_guard lock(d->mutex);
    d->logging = enabled;
}

// Returns a copy, oldest first, so the caller can walk it while new requests arrive.
QList<ContentServer::Request> ContentServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return QList<Request>(d->requests.begin(), d->requests.end());
}

// Counts past the log limit: after 1500 requests with a limit of 1000 it gives 1500, while
// requests() has the latest 1000. Requests turned away for their size, method or path are not
// counted; unreadable SOAP bodies are.
int ContentServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->requestCount;
}

void ContentServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
    d->requestCount = 0;
}

void ContentServer::setRequestLogLimit(int limit)
{
    std::lock_guard lock(d->mutex);
    // A negative limit becomes 0, which switches the log off. A lower limit takes effect at once
    // by dropping the oldest entries.
    d->requestLogLimit = std::max(0, limit);
    while (qsizetype(d->requests.size()) > d->requestLogLimit)
        d->requests.pop_front();
}

int ContentServer::requestLogLimit() const
{
    std::lock_guard lock(d->mutex);
    return d->requestLogLimit;
}

void ContentServer::Private::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // Owned by the readyRead lambda, so the buffer lives as long as that connection and goes
        // with the socket.
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, connection] { handle(socket, *connection); });
    }
}

// Runs whenever bytes arrive and looks at the whole buffer from the start each time, returning
// early until headers and body are complete. Refusals are answered directly; a call for the
// service is logged, given its faults and passed to the pool.
void ContentServer::Private::handle(QTcpSocket* socket, Connection& connection)
{
    if (connection.answered) {
        socket->readAll();
        return;
    }
    connection.buffer += socket->readAll();
    const QByteArray& buffer = connection.buffer;

    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > maximumHeaderSize)
            answer(socket, 413, soapFault(QStringLiteral("Request too large")), false);
        return;
    }
    // Splitting at '\n' leaves a '\r' on the lines, which the trimming below removes. Header names
    // are lowered because HTTP treats them without regard to case; a repeated header keeps its
    // last value.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    bool lengthOk = true;
    // A request without Content-Length is taken to have an empty body.
    const qsizetype length = headers.value("content-length", "0").toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > maximumBodySize) {
        answer(socket, 413, soapFault(QStringLiteral("Request too large")), false);
        return;
    }
    // The 4 is the blank line "\r\n\r\n" itself: with headerEnd at 200 and a length of 50, the
    // request is complete at 254 bytes.
    if (buffer.size() - (headerEnd + 4) < length)
        return; // wait for the rest of the body
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    connection.answered = true;
    // buffer refers to this same array, so the body has to be cut out before it is emptied.
    connection.buffer = QByteArray();

    if (requestLine.size() < 3 || requestLine[0] != "POST") {
        answer(socket, 405, soapFault(QStringLiteral("Only POST is served")), false);
        return;
    }
    if (requestLine[1] != servicePath) {
        answer(socket, 404, soapFault(QStringLiteral("No such service")), false);
        return;
    }

    const auto call = readCall(body);
    Faults f;
    {
        std::lock_guard lock(mutex);
        ++requestCount;
        if (requestLogLimit > 0) {
            Request request;
            request.soapAction = QString::fromUtf8(headers.value("soapaction"));
            request.body = body;
            if (call) {
                request.operation = call->operation;
                request.paths = call->paths;
                request.productID = call->productID;
                request.productLine = call->productLine;
            }
            requests.push_back(std::move(request));
            while (qsizetype(requests.size()) > requestLogLimit)
                requests.pop_front();
        }
        // The copy and the step are taken under one lock, so each request gets its own number.
        // With a delay of 100 and a step of 50, successive requests wait 100, 150 and 200.
        f = faults;
        f.delay += f.delayStep * requestsSinceFaults++;
    }

    // The client may disconnect during the build, which deletes the socket. The pool thread only
    // carries the guard along; it is tested on the server's thread, where the deletion happens.
    QPointer<QTcpSocket> guard(socket);
    builders.start([this, guard, call, f] {
        auto [status, answerBody] = build(root, call, f);
        // Back on the server's thread; the socket may be gone by then.
        // Copies of the bindings: clang before 16 cannot capture a structured binding.
        QMetaObject::invokeMethod(server, [this, guard, call, status = status, answerBody = answerBody, f] {
            if (guard)
                send(guard, call, status, answerBody, f);
        });
    });
}

// The first matching case wins: an unreadable request, then an injected status, then the
// operation. readCall lets only three operation names through, so the last branch is
// DownloadImageDataMAC2.
std::pair<int, QByteArray> ContentServer::Private::build(const QString& root, const std::optional<SoapCall>& call,
                                                         const Faults& f)
{
    // Each answer is put together once, in its final bytes.
    const QByteArray namespaceURI(SOAPService::namespaceURI);
    int status = 200;
    QByteArray answerBody;
    if (!call) {
        status = 500;
        answerBody = soapFault(QStringLiteral("Unreadable request"));
    } else if (f.httpStatus != 0) {
        status = f.httpStatus;
        answerBody = soapFault(QStringLiteral("Injected failure"));
    } else if (call->operation == u"HelloWorld") {
        answerBody = soapEnvelope(R"(<HelloWorldResponse xmlns=")" + namespaceURI
                                  + R"("><HelloWorldResult>Hello World</HelloWorldResult></HelloWorldResponse>)");
    } else if (call->operation == u"DownloadImageDataMAC") {
        LibraryPath::Root files(root, LibraryPath::Root::Mode::read);
        // This operation serves one file: further paths are ignored, and a call without any gives
        // an empty path.
        const QString path = call->paths.value(0);
        // A path listed to fail takes the same way out as a missing file, so the client sees the
        // same fault for both.
        const auto data = f.failPaths.contains(path) ? std::nullopt : readFile(files, path);
        if (!data) {
            status = 500;
            answerBody = soapFault(QStringLiteral("File not found: ") + path);
        } else {
            answerBody.reserve(qsizetype(sizeof envelopeStart) + data->size() * 4 / 3 + 256);
            answerBody += envelopeStart;
            answerBody += R"(<DownloadImageDataMACResponse xmlns=")" + namespaceURI + R"("><DownloadImageDataMACResult>)";
            appendData(answerBody, *data, f);
            answerBody += "</DownloadImageDataMACResult></DownloadImageDataMACResponse>";
            answerBody += envelopeEnd;
        }
    } else {
        // The files first, to make room for the whole answer at once.
        LibraryPath::Root files(root, LibraryPath::Root::Mode::read);
        QList<QPair<QByteArray, QByteArray>> entries; // escaped path, bytes
        qsizetype size = 512;
        const bool thumbnails = call->productID == QString::number(SOAPService::catalogueProductID);
        for (const QString& path : call->paths) {
            if (f.omitPaths.contains(path))
                continue;
            // A graphic's catalogue name is also its thumbnail's name: the
            // small picture is kept apart, the file itself is at its path.
            std::optional<QByteArray> data;
            if (thumbnails)
                data = readFile(files, QStringLiteral("%1/%2").arg(QLatin1String(thumbnailFolder), path));
            // A picture without a thumbnail is served from its own path instead.
            if (!data)
                data = readFile(files, path);
            // A missing file is left out without a fault, so the answer can have fewer entries
            // than the request had paths and still be a 200.
            if (!data)
                continue;
            // Swaps the bytes only for a path whose file was read; a replacement does not bring a
            // missing file into the answer.
            if (const auto replaced = f.answerData.constFind(path); replaced != f.answerData.constEnd())
                data = *replaced;
            QByteArray named = escapeXML(f.answerPaths.value(path, path)).toUtf8();
            // The 64 makes room for the 63 bytes of tags around an entry. A 10-byte path with 4
            // bytes of data adds 10 + 8 + 64 = 82.
            size += named.size() + (data->size() + 2) / 3 * 4 + 64;
            const auto repeated = f.repeatPaths.constFind(path);
            entries.append({named, std::move(*data)});
            // Adds a second entry under the same name with other bytes, right after the first. The
            // name is moved only here, after the first entry has taken its copy.
            if (repeated != f.repeatPaths.constEnd()) {
                size += named.size() + (repeated->size() + 2) / 3 * 4 + 64;
                entries.append({std::move(named), *repeated});
            }
        }
        answerBody.reserve(size);
        answerBody += envelopeStart;
        answerBody += R"(<DownloadImageDataMAC2Response xmlns=")" + namespaceURI + R"("><DownloadImageDataMAC2Result>)";
        for (const auto& [named, data] : entries) {
            answerBody += "<ThumbnailRespond><Path>";
            answerBody += named;
            answerBody += "</Path><Data>";
            appendData(answerBody, data, f);
            answerBody += "</Data></ThumbnailRespond>";
        }
        answerBody += "</DownloadImageDataMAC2Result></DownloadImageDataMAC2Response>";
        answerBody += envelopeEnd;
    }
    return {status, answerBody};
}

// Applies the faults that concern sending, in order: holding, then delay, then cutting or
// stalling. A held answer passes through here again on release, so its delay starts only then.
void ContentServer::Private::send(QTcpSocket* socket, const std::optional<SoapCall>& call, int status,
                                  const QByteArray& answerBody, const Faults& f)
{
    if (isLogging()) {
        log(QStringLiteral("%1 %2 -> %3").arg(call ? call->operation : QStringLiteral("?"),
                                               call ? call->paths.join(QStringLiteral(", ")) : QString())
                .arg(status));
    }

    if (f.holdAnswersUntil > 0) {
        int arrived = 0;
        {
            std::lock_guard lock(mutex);
            // Counts requests taken in, not answers finished. With holdAnswersUntil at 3, the
            // first answer is held if two requests have arrived, but goes out at once if the third
            // came in while it was being built.
            arrived = requestsSinceFaults;
        }
        Faults unheld = f;
        // Without this the released answer would be held again.
        unheld.holdAnswersUntil = 0;
        QPointer<QTcpSocket> guard(socket);
        heldAnswers.push_back([this, guard, call, status, answerBody, unheld] {
            if (guard)
                send(guard, call, status, answerBody, unheld);
        });
        if (arrived < f.holdAnswersUntil)
            return;
        std::vector<std::function<void()>> released;
        // Empties the member before anything is sent, so the next held answers start a new list.
        // The current answer was added last and goes out after the earlier ones.
        released.swap(heldAnswers);
        for (const auto& release : released)
            release();
        return;
    }
    const bool cut = f.truncate || (f.truncateBatches && call && call->operation == QLatin1String("DownloadImageDataMAC2"));
    if (f.delay.count() > 0) {
        QPointer<QTcpSocket> guard(socket);
        // The socket is the timer's context, so a connection that closes first takes its pending
        // answer with it.
        QTimer::singleShot(f.delay, socket, [this, guard, status, answerBody, f, cut] {
            if (guard)
                answer(guard, status, answerBody, cut, f.stall);
        });
        return;
    }
    answer(socket, status, answerBody, cut, f.stall);
}

void ContentServer::Private::answer(QTcpSocket* socket, int status, const QByteArray& body, bool truncate, bool stall)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: text/xml; charset=utf-8\r\n";
    // States the full size even when only half is sent: a truncated 1000-byte body announces 1000
    // and delivers 500, which lets the client notice the loss.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // Handed over whole: the socket keeps the bytes themselves, no copy.
    socket->write(truncate || stall ? body.left(body.size() / 2) : body);
    // A server that hangs mid-answer keeps the connection open and says no more.
    if (!stall)
        socket->disconnectFromHost();
}
