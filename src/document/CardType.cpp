/*
 * Lists the eight card cases in raw-value order and turns numbers back into cases.
 */
#include "document/CardType.h"

namespace CardTypes {

const std::array<CardType, 8>& allCases()
{
    static const std::array<CardType, 8> cases = {
        CardType::invalidCard, CardType::tallSideCard, CardType::tallTopCard, CardType::wideSideCard,
        CardType::wideTopCard, CardType::tallHalfCard, CardType::wideHalfCard, CardType::fnordCard,
    };
    return cases;
}

std::optional<CardType> fromRawValue(qint64 raw)
{
    // Tested on the full qint64, so 4294967296 is refused before the cast could narrow it to 0.
    if (raw < -1 || raw > 6)
        return std::nullopt;
    return static_cast<CardType>(raw);
}

} // namespace CardTypes
