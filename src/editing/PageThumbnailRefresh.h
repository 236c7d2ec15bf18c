#pragma once

#include "document/Base64Text.h"
#include "editing/PageRenderer.h"

#include <QHash>
#include <QImage>
#include <QObject>

#include <functional>

class QThreadPool;

// Page thumbnails drawn again after the document changed, off the main
// thread. The drawing of a page is taken on the main thread and run on the
// pool, with the stored thumbnail made from it there too; the result is
// applied on the main thread only if the document is still the value it was
// drawn from. Otherwise the page is drawn again from the document as it is
// then, so a run of quick edits costs each page one drawing under way and one
// at the end, never one per edit: a request for a page whose drawing is under
// way only joins it.
class PageThumbnailRefresh : public QObject {
public:
    // Besides being stored in the document, where a drawn page is shown in
    // the controller's list of thumbnails; a later kind includes the earlier.
    enum class Listing { none, replace, place };

    struct Rendered {
        QImage page;       // as drawn; null when the page could not be drawn
        Base64Text stored; // the thumbnail to store; empty when none could be made
        QImage storedImage;
    };

    struct Environment {
        // The page's drawing from the document as it is now; null when none.
        std::function<PageDrawing(int panelIndex)> drawing;
        // Changes with every new value of the document.
        std::function<quint64()> generation;
        std::function<void(int panelIndex, const Rendered& rendered, Listing listing)> apply;
        // A page's refresh started; finished (applied, or dropped).
        std::function<void()> workStarted;
        std::function<void()> workFinished;
    };

    // The pool must outlive the refresh; its tasks hold only their drawings.
    PageThumbnailRefresh(QThreadPool& pool, Environment environment, QObject* parent = nullptr);

    void request(int panelIndex, Listing listing = Listing::none);
    // Another document: what is drawn for the one before is dropped.
    void restart();
    bool isRunning() const { return !m_running.isEmpty(); }

    // The drawing run and the stored thumbnail made from it. Any thread.
    static Rendered render(const PageDrawing& drawing);
    // A page drawn elsewhere and the stored thumbnail made from it. Any thread.
    static Rendered stored(QImage page);

private:
    void start(int panelIndex);
    void finished(int panelIndex, quint64 session, quint64 generation, const Rendered& rendered);

    QThreadPool& m_pool;
    Environment m_environment;
    // The pages being drawn, with how each is to be listed.
    QHash<int, Listing> m_running;
    quint64 m_session = 0;
};
