// content-server --root DIR [--port N]
// Serves the content web service protocol for the files below DIR on
// 127.0.0.1 only, until it is stopped.
#include "ContentServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

// The exit status is 2 when the command line cannot be used, 1 when the port cannot be bound, and
// otherwise whatever the event loop returns.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("content-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a folder of content over the content web service protocol on 127.0.0.1."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("root"), QStringLiteral("The folder to serve."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("The port (default 8765)."), QStringLiteral("N"), QStringLiteral("8765")});
    parser.process(app);

    const QString root = parser.value(QStringLiteral("root"));
    // An omitted --root arrives here as an empty string, since that option has no default value.
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        std::fprintf(stderr, "content-server: --root must name a folder\n");
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    // The range is tested before the cast to quint16 below, which would wrap: 70000 would listen
    // on 4464. Text and negative numbers already leave ok false.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "content-server: --port must be a number from 0 to 65535\n");
        return 2;
    }

    ContentServer server(root);
    server.setLogging(true);
    server.setRequestLogLimit(0); // its line per request is all this program keeps
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "content-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("content-server: serving %s at %s\n", qPrintable(QFileInfo(root).absoluteFilePath()),
                qPrintable(server.endpoint()));
    // Standard output to a pipe is buffered, so without the flush a waiting script would not see
    // the address while exec() runs. With --port 0 this line is what tells the port chosen.
    std::fflush(stdout);
    return app.exec();
}
