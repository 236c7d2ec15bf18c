#pragma once

#include <QByteArrayView>
#include <QString>

// UTF-8 bytes from outside made text, every character kept.
//
// QString::fromUtf8 takes a U+FEFF at the start of its input for a byte order
// mark and drops it. Inside a file's text it is an ordinary character, and a
// reader that converts a text in parts (a piece from the parser, the rest
// after an ASCII start) would lose it only where a part happens to begin.
namespace Utf8Text {

// The characters of `bytes`, a U+FEFF at the start included; a malformed
// sequence becomes U+FFFD, as QString::fromUtf8 makes it.
QString decode(QByteArrayView bytes);

} // namespace Utf8Text
