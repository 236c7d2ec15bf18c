/*
 * Converts project kinds to and from their stored texts and tells which kinds are folded cards or
 * sheets. Enumerator numbers index the text table, so a new kind needs its text at the same
 * position and the array sizes raised with it. Both directions read that one table, so each text
 * leads back to its kind.
 */
#include "document/ProjectType.h"

namespace ProjectTypes {

namespace {

constexpr std::array<const char*, 20> rawValues = {
    "PosterSign", "Letterhead", "Certificate", "Banner", "Craft",
    "Fax", "MatchingSet", "Envelope", "Email Greeting", "Business Card",
    "Label", "Postcard", "PhotoCard", "Calendar", "Greeting Card",
    "Invitation", "PhotoGreetingCard", "T-Shirt", "Scrapbook", "Newsletter",
};

} // namespace

const std::array<ProjectType, 20>& allCases()
{
    static const std::array<ProjectType, 20> cases = [] {
        std::array<ProjectType, 20> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<ProjectType>(i);
        return all;
    }();
    return cases;
}

QString rawValue(ProjectType type)
{
    // at() throws std::out_of_range for a number cast from beyond the table, such as 20.
    return QString::fromLatin1(rawValues.at(static_cast<std::size_t>(type)));
}

std::optional<ProjectType> fromRawValue(const QString& raw)
{
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        // "Email Greeting" matches at index 8, which is emailGreeting.
        if (raw == QLatin1String(rawValues[i]))
            return static_cast<ProjectType>(i);
    }
    return std::nullopt;
}

bool isFoldedCard(ProjectType type)
{
    switch (type) {
    case ProjectType::greetingCard:
    case ProjectType::invitation:
    case ProjectType::photoGreetingCard:
        return true;
    default:
        return false;
    }
}

bool isSheetLayout(ProjectType type)
{
    switch (type) {
    case ProjectType::label:
    case ProjectType::businessCard:
    case ProjectType::postcard:
    case ProjectType::photoCard:
        return true;
    default:
        return false;
    }
}

} // namespace ProjectTypes
