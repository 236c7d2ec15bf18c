// libFuzzer target over the keyed-archive reader. Whatever the bytes, the
// reader must not crash, and anything it accepts must survive our writer:
// written and read again, it is the same rich text.
#include "platform/KeyedArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const KeyedArchive::DecodeResult result = KeyedArchive::decode(bytes);
    if (!result.richText)
        return 0;
    const QByteArray written = KeyedArchive::encode(*result.richText);
    const std::optional<RichText> back = KeyedArchive::decodeRichText(written);
    if (!back || *back != *result.richText) {
        std::fprintf(stderr, "round trip changed the rich text\n");
        std::abort();
    }
    return 0;
}
