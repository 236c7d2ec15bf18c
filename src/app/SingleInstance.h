#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One running program per user: the first start listens on a local socket
// named after the bundle identifier in the user's runtime folder; a later
// start hands its documents (absolute paths) over to it and exits. A socket
// file that no program answers on (a crash left it) is removed and taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's path: the runtime folder / the bundle identifier.
    static QString defaultSocketPath();

    explicit SingleInstance(const QString& socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Listens as the running program; false when another program answers
    // on the socket (or it cannot be made: the reason is logged).
    bool listen();
    bool isListening() const;
    // Hands `paths` (made absolute) to the running program, which answers
    // once it has them; false when none answered within `timeoutMs`.
    bool handOver(const QStringList& paths, int timeoutMs = 5000) const;

signals:
    // A later start handed these documents over.
    void filesHandedOver(const QStringList& paths);
    // A later start without documents: only bring the program forward.
    void activationRequested();

private:
    void receive();
    bool finishListening();

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
