// The keyed-archive reader: whatever the bytes, it must not crash, and
// anything it accepts must survive our writer: written and read again, it is
// the same rich text.
#include "FuzzTargets.h"

#include "platform/KeyedArchive.h"

QString fuzz::checkKeyedArchive(QByteArrayView bytes)
{
    const KeyedArchive::DecodeResult result = KeyedArchive::decode(rawBytes(bytes));
    if (!result.richText)
        return {};
    const QByteArray written = KeyedArchive::encode(*result.richText);
    const std::optional<RichText> back = KeyedArchive::decodeRichText(written);
    if (!back || *back != *result.richText)
        return QStringLiteral("the round trip changed the rich text");
    return {};
}
