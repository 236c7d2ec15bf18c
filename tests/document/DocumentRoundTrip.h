#pragma once

#include "DocumentDifference.h"
#include "RandomDocumentGenerator.h"

#include "document/QMRFFile.h"

#include <QString>

// One document through the writer and the reader, as the round-trip test,
// the soak run and the document fuzzer check it. Empty when it passes,
// otherwise what went wrong.
namespace documentroundtrip {

// Where two byte strings first differ, with the text around it.
inline QString byteDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return {};
    const qsizetype from = std::max<qsizetype>(0, i - 40);
    return QStringLiteral("at byte %1 of %2 / %3: %4 / %5")
        .arg(i)
        .arg(a.size())
        .arg(b.size())
        .arg(documentdifference::shown(QString::fromUtf8(a.mid(from, 100))),
             documentdifference::shown(QString::fromUtf8(b.mid(from, 100))));
}

// `carried`: the document reads back with the same content and its rewrite
// is the same bytes. `any`: written, read and written again, the document is
// settled: those bytes rewrite byte for byte and read back alike (the first
// read may still hold values the writer turns into others, an empty search
// key written as "searchText" say).
// A text with an unpaired surrogate half cannot be written at all; that
// failure is the writer's answer, not a fault, in the `any` form only.
inline QString check(const QMRFFile& document, RandomDocumentGenerator::Form form)
{
    const auto written = document.serialize();
    if (!written) {
        if (form == RandomDocumentGenerator::Form::any
            && written.error().description == QStringLiteral("Failed to convert XML string to data"))
            return {};
        return QStringLiteral("write failed: ") + written.error().description;
    }
    const auto read = QMRFFile::parse(*written);
    if (!read)
        return QStringLiteral("the written document does not read: ") + read.error().description;

    if (form == RandomDocumentGenerator::Form::carried) {
        if (!read->hasSameContent(document))
            return QStringLiteral("reads back different: ") + documentdifference::firstDifference(document, *read);
        const auto rewritten = read->serialize();
        if (!rewritten)
            return QStringLiteral("a read document does not write: ") + rewritten.error().description;
        if (*rewritten != *written)
            return QStringLiteral("rewrites different bytes ") + byteDifference(*written, *rewritten);
        return {};
    }

    const auto settledBytes = read->serialize();
    if (!settledBytes)
        return QStringLiteral("a read document does not write: ") + settledBytes.error().description;
    const auto settled = QMRFFile::parse(*settledBytes);
    if (!settled)
        return QStringLiteral("a rewritten document does not read: ") + settled.error().description;
    const auto rewritten = settled->serialize();
    if (!rewritten)
        return QStringLiteral("a settled document does not write: ") + rewritten.error().description;
    if (*rewritten != *settledBytes)
        return QStringLiteral("rewrites different bytes ") + byteDifference(*settledBytes, *rewritten);
    const auto again = QMRFFile::parse(*rewritten);
    if (!again || !again->hasSameContent(*settled))
        return QStringLiteral("the settled bytes read back different: ")
            + (again ? documentdifference::firstDifference(*settled, *again) : again.error().description);
    return {};
}

} // namespace documentroundtrip
