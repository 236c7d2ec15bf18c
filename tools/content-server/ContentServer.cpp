#include "ContentServer.h"

#include "library/LibraryPath.h"
#include "library/SOAPService.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <cstdio>
#include <mutex>

namespace {

constexpr qsizetype maximumHeaderSize = 64 * 1024;
constexpr qsizetype maximumBodySize = 16 * 1024 * 1024;
constexpr const char* servicePath = "/ESDWebservice.asmx";

QString escapeXML(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return s;
}

QByteArray soapEnvelope(const QString& bodyContent)
{
    return (QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>)"
                           R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" )"
                           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                           R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>)")
            + bodyContent + QStringLiteral("</soap:Body></soap:Envelope>"))
        .toUtf8();
}

QByteArray soapFault(const QString& message)
{
    return soapEnvelope(QStringLiteral("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>") + escapeXML(message)
                        + QStringLiteral("</faultstring></soap:Fault>"));
}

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
            if (depthInOperation > 1)
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depthInOperation > 1) {
                const QString name = xml.name().toString();
                if (name == u"productID")
                    call.productID = text.trimmed();
                else if (name == u"productLine")
                    call.productLine = text;
                else if (name == u"appPath" || name == u"string")
                    call.paths << text;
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
    if (xml.hasError() || call.operation.isEmpty())
        return std::nullopt;
    return call;
}

} // namespace

struct ContentServer::Private {
    QString root;
    QThread thread;
    QTcpServer* server = nullptr; // lives on `thread`
    quint16 port = 0;
    mutable std::mutex mutex;
    Faults faults;
    QList<Request> requests;
    bool logging = false;

    void accept();
    void handle(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& body, bool truncate);
    void log(const QString& line) const
    {
        bool enabled;
        {
            std::lock_guard lock(mutex);
            enabled = logging;
        }
        if (enabled) {
            std::printf("content-server: %s\n", line.toUtf8().constData());
            std::fflush(stdout);
        }
    }
    // The bytes of a file below the root, or none.
    std::optional<QByteArray> readFile(const QString& path) const
    {
        const auto resolved = LibraryPath::resolve(root, path);
        if (!resolved)
            return std::nullopt;
        QFileInfo info(*resolved);
        if (!info.isFile())
            return std::nullopt;
        QFile file(*resolved);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    QString encodeData(const QByteArray& data, const Faults& f) const
    {
        if (f.emptyData)
            return {};
        QString encoded = QString::fromLatin1(data.toBase64());
        if (f.invalidBase64)
            encoded.insert(encoded.size() / 2, QStringLiteral("*$"));
        return encoded;
    }
};

ContentServer::ContentServer(const QString& rootFolder) : d(std::make_unique<Private>())
{
    d->root = QFileInfo(rootFolder).absoluteFilePath();
    d->server = new QTcpServer;
    QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this] { d->accept(); });
    d->server->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("ContentServer"));
    d->thread.start();
}

ContentServer::~ContentServer()
{
    QMetaObject::invokeMethod(
        d->server, [this] { delete d->server; d->server = nullptr; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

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

void ContentServer::setFaults(const Faults& faults)
{
    std::lock_guard lock(d->mutex);
    d->faults = faults;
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

QList<ContentServer::Request> ContentServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int ContentServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->requests.size());
}

void ContentServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

void ContentServer::Private::accept()
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { handle(socket); });
    }
}

void ContentServer::Private::handle(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);

    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer.size() > maximumHeaderSize)
            answer(socket, 413, soapFault(QStringLiteral("Request too large")), false);
        return;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    bool lengthOk = true;
    const qsizetype length = headers.value("content-length", "0").toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > maximumBodySize) {
        answer(socket, 413, soapFault(QStringLiteral("Request too large")), false);
        return;
    }
    if (buffer.size() - (headerEnd + 4) < length)
        return; // wait for the rest of the body
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("answered", true);
    socket->setProperty("buffer", QByteArray());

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
        Request request;
        request.soapAction = QString::fromUtf8(headers.value("soapaction"));
        request.body = body;
        if (call) {
            request.operation = call->operation;
            request.paths = call->paths;
            request.productID = call->productID;
            request.productLine = call->productLine;
        }
        requests.append(request);
        f = faults;
    }

    int status = 200;
    QByteArray answerBody;
    if (!call) {
        status = 500;
        answerBody = soapFault(QStringLiteral("Unreadable request"));
    } else if (f.httpStatus != 0) {
        status = f.httpStatus;
        answerBody = soapFault(QStringLiteral("Injected failure"));
    } else if (call->operation == u"HelloWorld") {
        answerBody = soapEnvelope(QStringLiteral(R"(<HelloWorldResponse xmlns="%1"><HelloWorldResult>Hello World</HelloWorldResult></HelloWorldResponse>)")
                                      .arg(QLatin1String(SOAPService::namespaceURI)));
    } else if (call->operation == u"DownloadImageDataMAC") {
        const QString path = call->paths.value(0);
        const auto data = f.failPaths.contains(path) ? std::nullopt : readFile(path);
        if (!data) {
            status = 500;
            answerBody = soapFault(QStringLiteral("File not found: ") + path);
        } else {
            answerBody = soapEnvelope(
                QStringLiteral(R"(<DownloadImageDataMACResponse xmlns="%1"><DownloadImageDataMACResult>)")
                    .arg(QLatin1String(SOAPService::namespaceURI))
                + encodeData(*data, f) + QStringLiteral("</DownloadImageDataMACResult></DownloadImageDataMACResponse>"));
        }
    } else {
        QString entries;
        for (const QString& path : call->paths) {
            if (f.omitPaths.contains(path))
                continue;
            const auto data = readFile(path);
            if (!data)
                continue;
            const QString named = f.answerPaths.value(path, path);
            entries += QStringLiteral("<ThumbnailRespond><Path>") + escapeXML(named) + QStringLiteral("</Path><Data>")
                + encodeData(*data, f) + QStringLiteral("</Data></ThumbnailRespond>");
        }
        answerBody = soapEnvelope(QStringLiteral(R"(<DownloadImageDataMAC2Response xmlns="%1"><DownloadImageDataMAC2Result>)")
                                      .arg(QLatin1String(SOAPService::namespaceURI))
                                  + entries + QStringLiteral("</DownloadImageDataMAC2Result></DownloadImageDataMAC2Response>"));
    }
    log(QStringLiteral("%1 %2 -> %3").arg(call ? call->operation : QStringLiteral("?"),
                                           call ? call->paths.join(QStringLiteral(", ")) : QString())
            .arg(status));

    if (f.delay.count() > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(f.delay, socket, [this, guard, status, answerBody, f] {
            if (guard)
                answer(guard, status, answerBody, f.truncate);
        });
        return;
    }
    answer(socket, status, answerBody, f.truncate);
}

void ContentServer::Private::answer(QTcpSocket* socket, int status, const QByteArray& body, bool truncate)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: text/xml; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(truncate ? body.left(body.size() / 2) : body);
    socket->disconnectFromHost();
}
