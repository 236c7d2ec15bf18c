// Any bytes: the reader returns a document or an error, never crashes or
// hangs. A document it returns must write, read back and write again to the
// same bytes: the first save settles what the format cannot carry.
#include "FuzzTargets.h"

#include "document/QMRFFile.h"

QString fuzz::checkDocumentReader(QByteArrayView bytes)
{
    const auto document = QMRFFile::parse(rawBytes(bytes));
    if (!document)
        return {};
    const auto first = document->serialize();
    if (!first)
        return QStringLiteral("a document the reader gave does not write: ") + first.error().description;
    const auto reread = QMRFFile::parse(*first);
    if (!reread)
        return QStringLiteral("our own output does not read: ") + reread.error().description;
    const auto second = reread->serialize();
    if (!second || *second != *first)
        return QStringLiteral("the first save did not settle the document");
    return {};
}
