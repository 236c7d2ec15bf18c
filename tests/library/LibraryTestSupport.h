#pragma once

#include "QmrfToolRun.h"
#include "TestFiles.h"
#include "ContentServer.h"
#include "library/BackupService.h"
#include "library/FutureSupport.h"
#include "library/LibraryLocation.h"
#include "library/SOAPService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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

// The design of that catalogue held back from the browsers (it bends its
// text), for the tests that see it both from the window and from the tool.
inline const QString birthdayHeldBackDesign = QStringLiteral("Pirate");

// Puts on the server in `served` the files the library requires and a
// Layouts catalogue: Birthday (Balloons) > Kids (Dinosaur, Pirate);
// Holidays > Winter (Sled).
inline void serveBirthdayLayouts(const QTemporaryDir& served)
{
    for (const auto& row : BackupService::requiredFiles())
        writeFile(served.filePath(row.appPath), "x");
    writeFile(served.filePath(QStringLiteral("Layouts/ContentTree.xml")),
              R"(<ContentTree><category name="Layouts" path="" hascontent="yes">)"
              R"(<category name="Birthday" path="Birthday" hascontent="yes"><contentfile name="Balloons.qmrf"/>)"
              R"(<category name="Kids" path="Birthday/Kids" hascontent="yes">)"
              R"(<contentfile name="Dinosaur.qmrf"/><contentfile name="Pirate.qmrf"/></category></category>)"
              R"(<category name="Holidays" path="Holidays" hascontent="yes">)"
              R"(<category name="Winter" path="Holidays/Winter" hascontent="yes"><contentfile name="Sled.qmrf"/>)"
              R"(</category></category></category></ContentTree>)");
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
