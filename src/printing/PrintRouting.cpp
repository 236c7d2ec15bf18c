#include "printing/PrintRouting.h"

namespace PrintRouting {

PrintRoute route(int pageCount, std::optional<ProjectType> projectType)
{
    if (!projectType)
        return pageCount == 4 || pageCount == 1 ? PrintRoute::layout : PrintRoute::direct;
    if (ProjectTypes::isSheetLayout(*projectType))
        return pageCount == 1 ? PrintRoute::layout : PrintRoute::direct;
    switch (*projectType) {
    case ProjectType::greetingCard:
    case ProjectType::invitation:
    case ProjectType::photoGreetingCard:
        return pageCount == 4 ? PrintRoute::layout : PrintRoute::direct;
    default:
        return PrintRoute::direct;
    }
}

PrintLayoutKind layoutKind(int pageCount)
{
    if (pageCount == 2)
        return PrintLayoutKind::simple;
    if (pageCount == 4)
        return PrintLayoutKind::multipage;
    return PrintLayoutKind::labels;
}

QString name(PrintRoute route)
{
    return route == PrintRoute::direct ? QStringLiteral("direct") : QStringLiteral("layout");
}

} // namespace PrintRouting
