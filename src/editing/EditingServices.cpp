#include "editing/EditingServices.h"

#include "editing/GuideManager.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

EditingServices::EditingServices(NotificationCenter& center) : EditingServices(center, Options{}) {}

EditingServices::EditingServices(NotificationCenter& center, Options options)
    : m_center(center), m_options(options), m_siteArtwork(m_options.artwork)
{
    m_panelState = std::make_unique<PanelStateManager>(m_options.panelEnvironment);
    m_selectionManager = std::make_unique<SiteSelectionManager>(center);
    m_positionManager = std::make_unique<SitePositionManager>();
    m_guideManager = std::make_unique<GuideManager>();
    m_sharedFileHandler = std::make_unique<QMRFFileHandler>(*this);
}

EditingServices::~EditingServices()
{
    // Background tasks hold only copies of their input, but nothing they
    // might hand back may outlive the pool's threads.
    m_backgroundPool.clear();
    m_backgroundPool.waitForDone();
    m_sharedFileHandler.reset();
    m_guideManager.reset();
    m_positionManager.reset();
    m_selectionManager.reset();
    m_panelState.reset();
}

QImage EditingServices::renderPage(const QMRFFileHandler& handler, int panelIndex, double dotsPerInch) const
{
    return m_pageRenderer ? m_pageRenderer(handler, panelIndex, dotsPerInch) : QImage();
}

void EditingServices::beep() const
{
    if (m_options.beep)
        m_options.beep();
}

QSizeF EditingServices::measureText(const RichText& text) const
{
    if (m_options.measureText)
        return m_options.measureText(text);
    // Unwrapped and without the document's margin, as the text is drawn.
    QTextDocument document;
    document.setDocumentMargin(0);
    text.fillTextDocument(document);
    return document.documentLayout()->documentSize();
}
