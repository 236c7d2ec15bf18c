#pragma once

#include "document/ProjectType.h"

#include <QString>

#include <array>
#include <optional>

// The four-letter project code a document carries in its root element. The
// second twenty are the stationery forms of the first twenty ("sE" codes).
enum class ModelType {
    sign,
    letterhead,
    certificate,
    banner,
    craft,
    fax,
    matchingSet,
    newsletter,
    envelope,
    eGreeting,
    businessCard,
    label,
    postcard,
    photoCard,
    calendar,
    greetingCard,
    invitation,
    photoGreetingCard,
    tShirt,
    scrapbook,
    signStationery,
    letterheadStationery,
    certificateStationery,
    bannerStationery,
    craftStationery,
    faxStationery,
    matchingSetStationery,
    newsletterStationery,
    envelopeStationery,
    eGreetingStationery,
    businessCardStationery,
    labelStationery,
    postcardStationery,
    photoCardStationery,
    calendarStationery,
    greetingCardStationery,
    invitationStationery,
    photoGreetingCardStationery,
    tShirtStationery,
    scrapbookStationery,
};

namespace ModelTypes {

const std::array<ModelType, 40>& allCases();

// The four-letter code, e.g. "ZEGC" or "sEGC".
QString rawValue(ModelType type);

// Exact, case-sensitive match on the code; none for any other text.
std::optional<ModelType> fromRawValue(const QString& raw);

// The kind of project this code stands for.
ProjectType projectType(ModelType type);

} // namespace ModelTypes
