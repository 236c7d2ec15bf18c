#pragma once

#include "editing/PageRenderer.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>

class GuideManager;
class MenuState;
class NotificationCenter;
class QObject;
class PanelStateManager;
class QMRFFileHandler;
class QThreadPool;
class RichText;
class SiteArtwork;
class SitePositionManager;
class SiteSelectionManager;
class SettingsStore;

// What a document controller and an editor window link need of the editing
// subsystem: the notification bus, the shared managers, the background pool
// and a few services. The composition root (EditingServices) is the one that
// owns all of it; the controllers it makes see only this, so they never depend
// on the root that creates them.
class EditingContext {
public:
    virtual NotificationCenter& notificationCenter() const = 0;
    // The wait after the last coalesced change before it is announced.
    virtual std::chrono::milliseconds notificationDelay() const = 0;

    virtual PanelStateManager& panelState() const = 0;
    // The selection of the key editor's document (of the one key last while
    // a picker or panel is in front); one of no document before any editor
    // was key. Each document has its own (QMRFFileHandler::selectionManager).
    virtual SiteSelectionManager& selectionManager() const = 0;
    virtual SitePositionManager& positionManager() const = 0;
    virtual GuideManager& guideManager() const = 0;

    // Background work of the controllers (decoding stored thumbnails).
    virtual QThreadPool& backgroundPool() = 0;
    // A move of this many sites or more is worked out on the background
    // pool rather than at once (QMRFFileHandler::moveGroup).
    virtual qsizetype groupMoveWorkerSites() const = 0;

    // Where the pictures of sites come from (embedded data, library, web
    // service); synchronous and thread-safe.
    virtual const SiteArtwork& siteArtwork() const = 0;

    // The user's home folder and the temporary folder: an image file under
    // either is the user's own picture, embedded when it is inserted.
    virtual QString homeFolder() const = 0;
    virtual QString temporaryFolder() const = 0;
    // The user's settings (where dialogs start, among others); none in a
    // context built without them.
    virtual SettingsStore* settingsStore() const = 0;
    // A document was saved: it goes first in the list of recent documents.
    virtual void noteRecentDocument(const QString& path) const = 0;

    // What the menus show of the editor's state, for the whole run.
    virtual MenuState& menuState() const = 0;

    // The system alert sound; silent when none is set.
    virtual void beep() const = 0;
    // The natural size in points of a piece of rich text, one line per paragraph.
    virtual QSizeF measureText(const RichText& text) const = 0;
    // Calls `then` on the main thread once the fonts of the start-up are
    // registered (at once when they are); never once `context` is gone.
    virtual void whenFontsRegistered(QObject* context, std::function<void()> then) const = 0;
    // The drawing of one page of the controller's document as it is now, for
    // any thread; null while no page renderer is registered.
    virtual PageDrawing pageDrawing(const QMRFFileHandler& handler, int panelIndex, double dotsPerInch) const = 0;

protected:
    EditingContext() = default;
    ~EditingContext() = default;
    EditingContext(const EditingContext&) = delete;
    EditingContext& operator=(const EditingContext&) = delete;
};
