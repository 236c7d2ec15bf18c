#include "app/SingleInstance.h"

#include "platform/DiagnosticLog.h"
#include "platform/PlatformPaths.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// The answer of the running program once it has read a request.
constexpr char received[] = "ok";
constexpr qint64 maximumRequest = 4 * 1024 * 1024;

} // namespace

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + QLatin1String(PlatformPaths::bundleIdentifier);
}

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::listen()
{
    if (isListening())
        return true;
    // Someone answers there: that is the running program. (Asked first: a
    // listen would take the name over from it.)
    {
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(1000))
            return false;
    }
    delete m_server;
    // Only this user may hand documents over: the runtime folder is the
    // user's alone.
    m_server = new QLocalServer(this);
    if (!m_server->listen(m_socketPath)) {
        // Nobody answers on the file: a socket a crash left behind.
        if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(m_socketPath);
            if (m_server->listen(m_socketPath))
                return finishListening();
        }
        DiagnosticLog::line(QStringLiteral("🔌 SingleInstance: cannot listen on %1: %2")
                                .arg(m_socketPath, m_server->errorString()));
        return false;
    }
    return finishListening();
}

bool SingleInstance::finishListening()
{
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::receive);
    return true;
}

void SingleInstance::receive()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request is a few paths: anything larger is no start of ours.
            if (socket->bytesAvailable() > maximumRequest) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction())
                return; // more to come
            socket->write(received);
            socket->flush();
            if (paths.isEmpty())
                emit activationRequested();
            else
                emit filesHandedOver(paths);
        });
    }
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs) const
{
    QStringList absolute;
    for (const QString& path : paths)
        absolute << QFileInfo(path).absoluteFilePath();
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << absolute;
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (answer.size() < qsizetype(sizeof(received) - 1)) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith(received);
}

#include "moc_SingleInstance.cpp"
