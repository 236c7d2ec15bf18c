/*
 * Turns presses and control changes on the site toolbars into notifications, without touching the
 * document. Each post function packs the site's id and its own values into a keyed payload and
 * posts it with the document's controller as the sender, which lets the receiving side tell two
 * open copies of a design apart. The frame buttons sit on top of this: a fixed table describes
 * them, lookups find a row by action or by tool word, and pressing a row picks the matching post
 * function and its amount. No state is kept between calls.
 */
#include "canvas/SiteToolbarRequests.h"

#include "canvas/SiteRequests.h"
#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"

// The key strings and the type wrapped in the QVariant are a contract with whoever reads the
// notification: a renamed key or a changed type still compiles here, but the value is no longer
// found there.
void SiteToolbarRequests::postTextAttributeChange(NotificationCenter& center, QObject* document,
                                                  const QString& siteID, const TextAttributeChange& change)
{
    center.post(NotificationNames::requestTextAttributeChange,
                {{QStringLiteral("siteID"), siteID}, {QStringLiteral("change"), QVariant::fromValue(change)}},
                document);
}

// Carries a whole ShapeAttributes value, unlike the text request, which carries a single change.
// Wrapping it relies on the metatype declared in SiteRequests.h.
void SiteToolbarRequests::postShapeAttributeChange(NotificationCenter& center, QObject* document,
                                                   const QString& siteID, const ShapeAttributes& attributes)
{
    center.post(NotificationNames::requestShapeAttributeChange,
                {{QStringLiteral("siteID"), siteID}, {QStringLiteral("attributes"), QVariant::fromValue(attributes)}},
                document);
}

// The factor multiplies the present scale, so 1.0 means no change.
void SiteToolbarRequests::postFrameZoom(NotificationCenter& center, QObject* document, const QString& siteID,
                                        double factor)
{
    center.post(NotificationNames::requestFrameZoom,
                {{QStringLiteral("siteID"), siteID}, {QStringLiteral("factor"), factor}}, document);
}

// The angle is a signed step in degrees, negative for counter-clockwise.
void SiteToolbarRequests::postFrameRotation(NotificationCenter& center, QObject* document, const QString& siteID,
                                            double degrees)
{
    center.post(NotificationNames::requestFrameRotation,
                {{QStringLiteral("siteID"), siteID}, {QStringLiteral("degrees"), degrees}}, document);
}

void SiteToolbarRequests::postFrameNudge(NotificationCenter& center, QObject* document, const QString& siteID,
                                         double dx, double dy)
{
    center.post(NotificationNames::requestFrameNudge,
                {{QStringLiteral("siteID"), siteID}, {QStringLiteral("dx"), dx}, {QStringLiteral("dy"), dy}}, document);
}

// Only the site id travels: the picture itself is chosen later, by whoever answers the request.
void SiteToolbarRequests::postReplaceFrameImage(NotificationCenter& center, QObject* document, const QString& siteID)
{
    center.post(NotificationNames::requestReplaceFrameImage, {{QStringLiteral("siteID"), siteID}}, document);
}

// Built once on first use and kept until the program ends, so references to its rows stay valid.
// The array's size is part of the type: a new button needs the count raised in the header as well,
// and a count larger than the rows given would leave blank rows that read as replace with null
// strings.
const std::array<FrameToolbarButton, 11>& FrameToolbarButton::all()
{
    using A = Action;
    static const std::array<FrameToolbarButton, 11> buttons{{
        {A::replace, "replace", "ReplaceImage", "Replace Image", "Replace the current image", 50},
        {A::nudgeUp, "nudge-up", "MoveTop", "Nudge Up", "Move image up slightly", 18},
        {A::nudgeLeft, "nudge-left", "MoveLeft", "Nudge Left", "Move image left slightly", 18},
        {A::nudgeRight, "nudge-right", "MoveRight", "Nudge Right", "Move image right slightly", 18},
        {A::nudgeDown, "nudge-down", "MoveBottom", "Nudge Down", "Move image down slightly", 18},
        {A::zoomIn, "zoom-in", "EnlargeImage", "Zoom In", "Zoom in on the image", 40},
        {A::zoomOut, "zoom-out", "MakeImageSmaller", "Zoom Out", "Zoom out on the image", 25},
        {A::rotateLeft1, "rotate-left-1", "RotateCounterClockwiseLittle", "Rotate Left 1 Degree",
         "Rotate counter-clockwise by 1 degree", 30},
        {A::rotateLeft10, "rotate-left-10", "RotateCounterClockwiseBig", "Rotate Left 10 Degrees",
         "Rotate counter-clockwise by 10 degrees", 40},
        {A::rotateRight10, "rotate-right-10", "RotateClockwiseBig", "Rotate Right 10 Degrees",
         "Rotate clockwise by 10 degrees", 40},
        {A::rotateRight1, "rotate-right-1", "RotateClockwiseLittle", "Rotate Right 1 Degree",
         "Rotate clockwise by 1 degree", 30},
    }};
    return buttons;
}

const FrameToolbarButton& FrameToolbarButton::of(Action action)
{
    // Every Action has a row, so the fallback below is reached only by a value outside the
    // enumeration, which then gets the replace button.
    for (const FrameToolbarButton& button : all()) {
        if (button.action == action)
            return button;
    }
    return all().front();
}

std::optional<FrameToolbarButton::Action> FrameToolbarButton::fromToolName(const QString& name)
{
    for (const FrameToolbarButton& button : all()) {
        // The match is exact and case-sensitive: "zoom-in" gives zoomIn, "Zoom-In" gives nothing.
        if (button.action != Action::replace && name == QLatin1String(button.toolName))
            return button.action;
    }
    return std::nullopt;
}

void FrameToolbarButton::press(NotificationCenter& center, QObject* document, const QString& siteID) const
{
    // There is no default case, so a compiler that checks enum switches can warn when a new Action
    // has no branch.
    switch (action) {
    case Action::replace:
        return SiteToolbarRequests::postReplaceFrameImage(center, document, siteID);
    case Action::zoomIn:
        return SiteToolbarRequests::postFrameZoom(center, document, siteID, zoomInFactor);
    case Action::zoomOut:
        return SiteToolbarRequests::postFrameZoom(center, document, siteID, zoomOutFactor);
    case Action::rotateLeft10:
        return SiteToolbarRequests::postFrameRotation(center, document, siteID, -10.0);
    case Action::rotateLeft1:
        return SiteToolbarRequests::postFrameRotation(center, document, siteID, -1.0);
    case Action::rotateRight1:
        return SiteToolbarRequests::postFrameRotation(center, document, siteID, 1.0);
    case Action::rotateRight10:
        return SiteToolbarRequests::postFrameRotation(center, document, siteID, 10.0);
    // Vertical offsets grow downwards, so up is negative: nudgeUp posts (0, -5) and nudgeDown (0,
    // 5).
    case Action::nudgeUp:
        return SiteToolbarRequests::postFrameNudge(center, document, siteID, 0.0, -nudgeStep);
    case Action::nudgeDown:
        return SiteToolbarRequests::postFrameNudge(center, document, siteID, 0.0, nudgeStep);
    case Action::nudgeLeft:
        return SiteToolbarRequests::postFrameNudge(center, document, siteID, -nudgeStep, 0.0);
    case Action::nudgeRight:
        return SiteToolbarRequests::postFrameNudge(center, document, siteID, nudgeStep, 0.0);
    }
}
