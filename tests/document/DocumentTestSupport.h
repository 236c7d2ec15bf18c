/*
 * Shared ground for the document tests: fixture access, sample sites and readable failure output.
 * Both PrintTo overloads stand in the global namespace, outside testdoc, so that GoogleTest finds
 * the QByteArray one by argument-dependent lookup. The helpers report trouble as a failure of the
 * running test and still return a value, so a caller goes on with empty bytes instead of stopping.
 */
#pragma once

#include "QStringPrinter.h"

#include "document/KeyedDataDecoding.h"
#include "document/QMRFFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const Base64Text& t, std::ostream* os)
{
    // Cut to 80 characters, since a thumbnail can run to megabytes; the suffix tells apart two
    // values whose text is equal but of which only one is held as bytes.
    const QString text = t.toString();
    *os << '"' << (text.size() > 80 ? text.left(80) + QStringLiteral("...") : text).toStdString() << '"'
        << (t.bytes() ? " (decoded)" : " (text)");
}

namespace testdoc {

using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(QUILLORY_FIXTURES "/documents/") + name;
}

// Every design among the fixtures, by name.
inline QStringList fixtureNames()
{
    return QDir(fixturePath(QString())).entryList({QStringLiteral("*.qmrf")}, QDir::Files, QDir::Name);
}

inline QByteArray readFixture(const QString& name)
{
    QFile file(fixturePath(name));
    // The failure does not end the test: reading the unopened file then gives empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read fixture " << name.toStdString();
    return file.readAll();
}

// A graphic site with every optional field absent.
inline Site plainSite(const QString& uuid = QStringLiteral("SITE-1"))
{
    Site site;
    site.type = 512;
    site.status = 4608;
    site.placement.length = 100;
    site.placement.breadth = 50;
    site.placement.pivot = {10, 20};
    site.siteUUID = uuid;
    return site;
}

// Serializes, failing the test on error.
inline QByteArray serialized(const QMRFFile& file)
{
    const auto result = file.serialize();
    if (!result) {
        ADD_FAILURE() << "serialize failed: " << result.error().description.toStdString();
        return {};
    }
    return result.value();
}

} // namespace testdoc
