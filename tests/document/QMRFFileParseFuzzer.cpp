// Any bytes: the reader returns a document or an error, never crashes or
// hangs. A document it returns must write, read back and write again to the
// same bytes: the first save settles what the format cannot carry.
#include "document/QMRFFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto document = QMRFFile::parse(bytes);
    if (!document)
        return 0;
    const auto first = document->serialize();
    if (!first)
        std::abort();
    const auto reread = QMRFFile::parse(*first);
    if (!reread)
        std::abort();
    const auto second = reread->serialize();
    if (!second || *second != *first)
        std::abort();
    return 0;
}
