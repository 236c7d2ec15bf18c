#pragma once

#include "ContentServer.h"
#include "library/BackupService.h"
#include "library/FutureSupport.h"
#include "library/LibraryLocation.h"
#include "library/SOAPService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// Every file below `folder`, relative to it, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList result;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        result << QDir(folder).relativeFilePath(it.next());
    result.sort();
    return result;
}

struct ToolRun {
    int exitCode = -1; // -1 when it crashed or timed out
    QString out;
    QString err;
};

// Runs qmrf-tool as a user would, with its XDG folders inside `home`;
// `adjust` may change its environment further.
inline ToolRun runQmrfTool(const QTemporaryDir& home, const QStringList& args, int timeoutMs = 60000,
                           const std::function<void(QProcessEnvironment&)>& adjust = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (adjust)
        adjust(env);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUILLORY_BINARY_DIR "/tools/qmrf-tool/qmrf-tool"), args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The library folder of the private test home, emptied for every test, a
// folder of served content and an in-process content server on 127.0.0.1,
// with a web service client pointed at it (short inactivity limit).
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LibraryLocation::setApplicationSupportProvider(nullptr);
        library = *BackupService::backupFolderURL();
        // The whole product folder, so files written next to the library show up too.
        productFolder = QFileInfo(library).absolutePath();
        QDir(productFolder).removeRecursively();
        ASSERT_TRUE(served.isValid());
        server = std::make_unique<ContentServer>(served.path());
        ASSERT_TRUE(server->listen(0));
        soap.setEndpoint(server->endpoint());
        soap.setTransferTimeout(std::chrono::milliseconds(3000));
    }

    void TearDown() override { LibraryLocation::setApplicationSupportProvider(nullptr); }

    // Puts a file on the server, at its server path.
    void serve(const QString& path, const QByteArray& bytes) { writeFile(served.filePath(path), bytes); }

    void setFaults(const std::function<void(ContentServer::Faults&)>& change)
    {
        ContentServer::Faults f;
        change(f);
        server->setFaults(f);
    }

    QString libraryFile(const QString& relative) const { return library + QLatin1Char('/') + relative; }

    QString library;
    QString productFolder;
    QTemporaryDir served;
    std::unique_ptr<ContentServer> server;
    SOAPService soap;
};
