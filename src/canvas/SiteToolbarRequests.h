#pragma once

#include "artwork/ShapeAttributes.h"
#include "text/TextAttributes.h"

#include <QString>

#include <array>
#include <optional>

class NotificationCenter;
class QObject;

// The requests the floating formatting toolbars send to the site they stand
// beside. Each is one post on the notification centre with the site's id,
// named by its document's controller (`document`): copies of one design
// share site ids, so only the canvas of that document answers it
// (SiteRequests). The toolbars never change the document themselves.
struct SiteToolbarRequests {
    // One control's change, which each run of the selection takes on its own.
    static void postTextAttributeChange(NotificationCenter& center, QObject* document, const QString& siteID,
                                        const TextAttributeChange& change);
    static void postShapeAttributeChange(NotificationCenter& center, QObject* document, const QString& siteID,
                                         const ShapeAttributes& attributes);
    static void postFrameZoom(NotificationCenter& center, QObject* document, const QString& siteID, double factor);
    static void postFrameRotation(NotificationCenter& center, QObject* document, const QString& siteID,
                                  double degrees);
    static void postFrameNudge(NotificationCenter& center, QObject* document, const QString& siteID, double dx,
                               double dy);
    static void postReplaceFrameImage(NotificationCenter& center, QObject* document, const QString& siteID);
};

// The eleven buttons of the frame toolbar and what each posts: the one table
// the toolbar is built from and `qmrf-tool edit frame-button` presses.
struct FrameToolbarButton {
    enum class Action {
        replace,
        nudgeUp,
        nudgeLeft,
        nudgeRight,
        nudgeDown,
        zoomIn,
        zoomOut,
        rotateLeft1,
        rotateLeft10,
        rotateRight10,
        rotateRight1,
    };

    Action action;
    const char* toolName;  // the word the tool's command takes
    const char* imageName; // the artwork under ":/frame-toolbar/NAME.svg"
    const char* label;     // the accessible name
    const char* help;      // the tooltip
    int size;              // the button's square side, in points

    // Zoom Out is not 1 / 1.1: a zoom in and out leave the scale at 0.9999.
    static constexpr double zoomInFactor = 1.1;
    static constexpr double zoomOutFactor = 0.909;
    static constexpr double nudgeStep = 5.0;

    // In the bar's order, the nudge pad's four in the second place.
    static const std::array<FrameToolbarButton, 11>& all();
    static const FrameToolbarButton& of(Action action);
    // The button a tool name stands for; none for "replace" (it asks the
    // user for a file) and for unknown names.
    static std::optional<Action> fromToolName(const QString& name);

    // Posts what pressing this button posts for frame `siteID`.
    void press(NotificationCenter& center, QObject* document, const QString& siteID) const;
};
