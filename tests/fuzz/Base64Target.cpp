// The two Base64 readers: the decoder of the web service's answers, which
// takes the text in pieces as it arrives, and the payload text of documents.
// The decoder accepts exactly what Qt's strict decoding accepts, with the
// same bytes, however the text is cut; the payload text keeps any text
// character for character and holds it decoded only in the writers' form.
#include "FuzzTargets.h"

#include "document/Base64Text.h"
#include "library/Base64Decoder.h"
#include "platform/Utf8Text.h"

#include <QUtf8StringView>

QString fuzz::checkBase64(QByteArrayView bytes)
{
    const QByteArray text = rawBytes(bytes);
    const auto strict = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Cut at varying places; the cuts depend on the text, so every text has its own.
    Base64Decoder decoder;
    decoder.reset();
    for (qsizetype at = 0, step = 1; at < text.size(); at += step, step = 1 + (step * 7 + text.size()) % 13)
        decoder.append(text.constData() + at, std::min(step, text.size() - at));
    const std::optional<QByteArray> decoded = decoder.take();
    if (decoded.has_value() != bool(strict))
        return decoded ? QStringLiteral("the decoder accepts what strict decoding refuses")
                       : QStringLiteral("the decoder refuses what strict decoding accepts");
    if (decoded && *decoded != strict.decoded)
        return QStringLiteral("the decoder's bytes differ from strict decoding");
    if (decoder.textLength() != text.size())
        return QStringLiteral("the decoder counted %1 characters of %2").arg(decoder.textLength()).arg(text.size());

    const QString characters = QUtf8StringView(text).isValidUtf8() ? Utf8Text::decode(text) : QString::fromLatin1(text);
    const Base64Text whole(characters);
    if (whole.toString() != characters || whole.size() != characters.size())
        return QStringLiteral("the payload text does not keep its characters");
    if (const auto held = whole.bytes(); held && QString::fromLatin1(held->toBase64()) != characters)
        return QStringLiteral("a payload held decoded is not in the writers' form");
    // In pieces, as the document reader feeds it: words of ASCII, and every
    // other character on its own (a U+FEFF too, which is no byte order mark here).
    Base64Text pieces;
    const QByteArray utf8 = characters.toUtf8();
    for (qsizetype at = 0; at < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c <= 0x20 || c >= 0x7f) {
            qsizetype end = at + 1;
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80)
                ++end;
            pieces.append(Utf8Text::decode(QByteArrayView(utf8).sliced(at, end - at)));
            at = end;
        } else {
            at += pieces.appendAsciiWord(utf8.constData() + at, utf8.size() - at);
        }
    }
    if (!(pieces == whole) || pieces.toString() != characters)
        return QStringLiteral("the payload text read in pieces differs from the whole");
    return {};
}
