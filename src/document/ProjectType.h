#pragma once

#include <QString>

#include <array>
#include <optional>

// What kind of project a document is. The raw values are the texts the
// document format stores, spaces and capitals included.
enum class ProjectType {
    posterSign,
    letterhead,
    certificate,
    banner,
    craft,
    fax,
    matchingSet,
    envelope,
    emailGreeting,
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
    newsletter,
};

namespace ProjectTypes {

// Every case in declared order.
const std::array<ProjectType, 20>& allCases();

QString rawValue(ProjectType type);

// Exact, case-sensitive match on the raw value; none for any other text.
std::optional<ProjectType> fromRawValue(const QString& raw);

// Projects whose four pages make a card folded once or twice (greeting
// cards, invitations, photo greeting cards).
bool isFoldedCard(ProjectType type);

// Projects printed as a sheet of copies (labels, business cards, postcards, photo cards).
bool isSheetLayout(ProjectType type);

} // namespace ProjectTypes
