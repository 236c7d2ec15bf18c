#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

// How a card is folded. The raw value is the declared position minus one.
enum class CardType : int {
    invalidCard = -1,
    tallSideCard = 0,
    tallTopCard = 1,
    wideSideCard = 2,
    wideTopCard = 3,
    tallHalfCard = 4,
    wideHalfCard = 5,
    fnordCard = 6,
};

namespace CardTypes {

const std::array<CardType, 8>& allCases();

inline int rawValue(CardType type) { return static_cast<int>(type); }

// The case for -1 to 6; none for any other number.
std::optional<CardType> fromRawValue(qint64 raw);

} // namespace CardTypes
