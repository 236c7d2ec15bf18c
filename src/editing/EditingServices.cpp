/*
 * Builds the shared managers in the order they depend on each other and answers the EditingContext
 * calls from them or from the options. Where an option is empty, most calls fall back to something
 * simpler: the system's folders, Qt's text layout, an immediate call or silence. Teardown first
 * empties the thread pool, then releases the managers in reverse.
 */
#include "editing/EditingServices.h"

#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"

#include "editing/GuideManager.h"
#include "editing/MenuState.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/RecentDocuments.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessMemory.h"

#include <QDir>
#include <QThread>

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

EditingServices::EditingServices(NotificationCenter& center) : EditingServices(center, Options{}) {}

EditingServices::EditingServices(NotificationCenter& center, Options options)
    : m_center(center), m_options(options), m_siteArtwork(m_options.artwork)
{
    // Thumbnails and decoding give way to the main thread on a busy machine.
    m_backgroundPool.setThreadPriority(QThread::LowPriority);
    ProcessMemory::letIdleWorkersEndSoon(m_backgroundPool);
    // Both folders are settled once here; the getters return these fields, not the options, which
    // may be empty.
    m_homeFolder = m_options.homeFolder.isEmpty() ? QDir::homePath() : m_options.homeFolder;
    m_temporaryFolder =
        m_options.temporaryFolder.isEmpty() ? PlatformPaths::temporaryDirectory() : m_options.temporaryFolder;
    if (m_options.settings)
        m_recentDocuments = std::make_unique<RecentDocuments>(*m_options.settings);
    m_panelState = std::make_unique<PanelStateManager>(m_options.panelEnvironment);
    m_selectionManager = std::make_unique<SiteSelectionManager>(center);
    m_positionManager = std::make_unique<SitePositionManager>();
    m_guideManager = std::make_unique<GuideManager>();
    // The menu state is handed the panel state and the selection manager by reference, so both
    // must exist before it and go after it.
    m_menuState = std::make_unique<MenuState>(center, *m_panelState, *m_selectionManager);
    // Made last because it receives this object while the constructor is still running: by now the
    // managers it can ask for exist.
    m_sharedFileHandler = std::make_unique<QMRFFileHandler>(*this);
}

EditingServices::~EditingServices()
{
    // Background tasks hold only copies of their input, but nothing they
    // might hand back may outlive the pool's threads.
    m_backgroundPool.clear();
    // clear() only drops tasks that have not started; this blocks until the running ones are done,
    // while the managers still exist.
    m_backgroundPool.waitForDone();
    m_sharedFileHandler.reset();
    m_menuState.reset();
    m_guideManager.reset();
    m_positionManager.reset();
    m_selectionManager.reset();
    m_panelState.reset();
}

// Tries the key editor, then the one that was key last, and only then the manager made here, so
// the result can change from call to call and should not be kept.
SiteSelectionManager& EditingServices::selectionManager() const
{
    const EditorWindowLink* editor = m_panelState->keyEditor();
    if (!editor)
        editor = m_panelState->lastKeyEditor();
    return editor ? editor->wrapper().selectionManager() : *m_selectionManager;
}

PageDrawing EditingServices::pageDrawing(const QMRFFileHandler& handler, int panelIndex, double dotsPerInch) const
{
    return m_pageRenderer ? m_pageRenderer(handler, panelIndex, dotsPerInch) : PageDrawing();
}

void EditingServices::noteRecentDocument(const QString& path) const
{
    if (m_recentDocuments)
        m_recentDocuments->note(path);
}

void EditingServices::beep() const
{
    if (m_options.beep)
        m_options.beep();
}

// Without the option, `then` runs before this returns and `context` is not looked at, so a caller
// must be ready for both orders.
void EditingServices::whenFontsRegistered(QObject* context, std::function<void()> then) const
{
    if (m_options.whenFontsRegistered)
        m_options.whenFontsRegistered(context, std::move(then));
    else
        then();
}

QSizeF EditingServices::measureText(const RichText& text) const
{
    if (m_options.measureText)
        return m_options.measureText(text);
    // Unwrapped and without the document's margin, as the text is drawn.
    QTextDocument document;
    // The default margin of 4 on each side would add 8 to both the width and the height.
    document.setDocumentMargin(0);
    text.fillTextDocument(document);
    return document.documentLayout()->documentSize();
}
