/*
 * Decodes UTF-8 in one stateless pass, so a sequence cut off at the end becomes U+FFFD.
 */
#include "platform/Utf8Text.h"

#include <QStringDecoder>

namespace Utf8Text {

QString decode(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace Utf8Text
