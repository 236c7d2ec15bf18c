/*
 * Decides from page count and project type whether a print goes through the layout options, and
 * which kind of layout it gets there.
 */
#include "printing/PrintRouting.h"

namespace PrintRouting {

PrintRoute route(int pageCount, std::optional<ProjectType> projectType)
{
    if (!projectType)
        return pageCount == 4 || pageCount == 1 ? PrintRoute::layout : PrintRoute::direct;
    if (ProjectTypes::isSheetLayout(*projectType))
        return pageCount == 1 ? PrintRoute::layout : PrintRoute::direct;
    if (ProjectTypes::isFoldedCard(*projectType))
        return pageCount == 4 ? PrintRoute::layout : PrintRoute::direct;
    // Project types in neither group print directly, whatever their page count.
    return PrintRoute::direct;
}

PrintLayoutKind layoutKind(int pageCount)
{
    if (pageCount == 2)
        return PrintLayoutKind::simple;
    if (pageCount == 4)
        return PrintLayoutKind::multipage;
    return PrintLayoutKind::labels;
}

bool twoSided(int pageCount, std::optional<ProjectType> projectType)
{
    // route gives layout for one or four pages only, so this is true for four-page folded cards
    // and for four pages without a project type.
    return route(pageCount, projectType) == PrintRoute::layout && layoutKind(pageCount) == PrintLayoutKind::multipage;
}

QString name(PrintRoute route)
{
    return route == PrintRoute::direct ? QStringLiteral("direct") : QStringLiteral("layout");
}

} // namespace PrintRouting
