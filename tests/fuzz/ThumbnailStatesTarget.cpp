// The thumbnail cache's state file (JSON in the caches folder): any bytes
// give states or none, and states read code and read back the same.
#include "FuzzTargets.h"

#include "library/ThumbnailCache.h"

QString fuzz::checkThumbnailStates(QByteArrayView bytes)
{
    const auto states = ThumbnailCache::decodeStates(rawBytes(bytes));
    if (!states)
        return {};
    const auto back = ThumbnailCache::decodeStates(ThumbnailCache::encodeStates(*states));
    if (!back || *back != *states)
        return QStringLiteral("the states changed on the way through their coding");
    return {};
}
