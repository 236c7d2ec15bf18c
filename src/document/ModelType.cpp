/*
 * Translates between model types, their four-letter codes and project types. One table of twenty
 * rows serves all forty types: the position of a type modulo twenty picks the row, and whether it
 * lies past the table picks the prefix.
 */
#include "document/ModelType.h"

namespace ModelTypes {

namespace {

struct Row {
    const char* code;
    ProjectType projectType;
};

// Indexed by the declared position. Newsletter sits between matching set and
// envelope here but last among the project types, so this is not the identity.
constexpr std::array<Row, 20> baseRows = {{
    {"SN", ProjectType::posterSign},
    {"LH", ProjectType::letterhead},
    {"CT", ProjectType::certificate},
    {"BN", ProjectType::banner},
    {"CR", ProjectType::craft},
    {"FX", ProjectType::fax},
    {"MS", ProjectType::matchingSet},
    {"NL", ProjectType::newsletter},
    {"EN", ProjectType::envelope},
    {"EG", ProjectType::emailGreeting},
    {"BC", ProjectType::businessCard},
    {"LB", ProjectType::label},
    {"PC", ProjectType::postcard},
    {"PD", ProjectType::photoCard},
    {"CL", ProjectType::calendar},
    {"GC", ProjectType::greetingCard},
    {"IN", ProjectType::invitation},
    {"PH", ProjectType::photoGreetingCard},
    {"TS", ProjectType::tShirt},
    {"SB", ProjectType::scrapbook},
}};

// greetingCardStationery is 35, and 35 % 20 gives row 15, the one greetingCard uses.
const Row& rowOf(ModelType type)
{
    return baseRows.at(static_cast<std::size_t>(type) % baseRows.size());
}

bool isStationery(ModelType type)
{
    return static_cast<std::size_t>(type) >= baseRows.size();
}

} // namespace

// Casts 0 to 39 to the enum, so its values must stay contiguous from zero, with each stationery
// form twenty after its base.
const std::array<ModelType, 40>& allCases()
{
    static const std::array<ModelType, 40> cases = [] {
        std::array<ModelType, 40> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<ModelType>(i);
        return all;
    }();
    return cases;
}

QString rawValue(ModelType type)
{
    return QLatin1String(isStationery(type) ? "sE" : "ZE") + QLatin1String(rowOf(type).code);
}

// Searches by the codes rawValue builds, so reading and writing cannot disagree; "ZEGC" gives
// greetingCard, "sEGC" its stationery form.
std::optional<ModelType> fromRawValue(const QString& raw)
{
    for (ModelType type : allCases()) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

ProjectType projectType(ModelType type)
{
    return rowOf(type).projectType;
}

} // namespace ModelTypes
