// The search words of a design, read by the synchronisation from a
// document's text without parsing it. Any bytes: a search text is never blank
// nor padded; the entity decoding undoes our escaping of any text; and on a
// document our writer made, the scan finds what the document reader reads.
#include "FuzzTargets.h"

#include "document/QMRFFile.h"
#include "library/DesignClassifier.h"
#include "library/SOAPService.h"

QString fuzz::checkSearchText(QByteArrayView bytes)
{
    const DesignClassification found = DesignClassifier::classify(rawBytes(bytes));
    if (found.searchText && (found.searchText->isEmpty() || *found.searchText != found.searchText->trimmed()))
        return QStringLiteral("a blank or padded search text");

    const QString text = QString::fromUtf8(bytes.data(), bytes.size());
    if (DesignClassifier::decodeXmlEntities(SOAPService::escapeXML(text)) != text)
        return QStringLiteral("decoding does not undo the escaping");

    QMRFFile document;
    document.zedocument.exProps.dict = {QStringLiteral("searchText"), text};
    const auto written = document.serialize();
    if (!written)
        return QStringLiteral("a document with this search text does not write: ") + written.error().description;
    const auto read = QMRFFile::parse(*written);
    if (!read)
        return QStringLiteral("a document with this search text does not read: ") + read.error().description;
    const QString expected = read->zedocument.exProps.dict.string.trimmed();
    const auto scanned = DesignClassifier::classify(*written).searchText;
    if (scanned != (expected.isEmpty() ? std::nullopt : std::optional<QString>(expected)))
        return QStringLiteral("the scan reads \"%1\" where the reader reads \"%2\"").arg(scanned.value_or(QString()), expected);
    return {};
}
