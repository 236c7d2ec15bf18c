/*
 * Shows the selection's read-out in three labels and keeps it current. Changes go through
 * scheduleStats, which marks the read-out stale and starts a zero timer; startStats then computes
 * it directly or, for a large selection, on a worker. A getter doesn't wait for either: catchUp
 * computes a stale read-out on the spot. Results end in display, which stores them and fills the
 * labels, and m_stale must be false by then, since display reads its texts through the same
 * getters.
 */
#include "editor/SiteStatsOverlayView.h"

#include "editing/EditingContext.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorBottomBar.h"
#include "editor/EditorDocument.h"
#include "library/FutureSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedWorkers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>

SiteStatsOverlayView::SiteStatsOverlayView(EditorDocument& document, NotificationCenter& center, QWidget* parent)
    : QWidget(parent), m_document(document)
{
    setFixedHeight(targetHeight);
    setAccessibleName(QStringLiteral("Selection Statistics"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    QFont small = font();
    small.setPixelSize(8);
    QFont name = small;
    name.setWeight(QFont::Medium);
    // The name, a divider, the pivot, a divider, the size.
    for (int i = 0; i < 3; ++i) {
        // A divider goes in front of the second and third label, which makes two dividers for
        // three labels.
        if (i > 0) {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::VLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setFixedHeight(targetHeight - 4);
            m_dividers.append(divider);
            layout->addWidget(divider);
        }
        auto* label = new ElidingLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(i == 0 ? name : small);
        label->setForegroundRole(QPalette::WindowText);
        m_labels.append(label);
        layout->addWidget(label);
    }
    layout->addStretch(1);

    // One change (Select All, a deletion) tells of itself several ways.
    m_statsTimer.setSingleShot(true);
    // A zero interval fires when control is back in the event loop, after the code that made the
    // changes has finished.
    m_statsTimer.setInterval(0);
    connect(&m_statsTimer, &QTimer::timeout, this, &SiteStatsOverlayView::startStats);
    connect(&document.handler().selectionManager(), &SiteSelectionManager::selectedSiteIDsChanged, this,
            &SiteStatsOverlayView::scheduleStats);
    // Grouped or not, the same objects read differently.
    connect(&document.handler().selectionManager(), &SiteSelectionManager::siteGroupsChanged, this,
            &SiteStatsOverlayView::scheduleStats);
    connect(&document.handler(), &QMRFFileHandler::qmrfFileChanged, this, &SiteStatsOverlayView::scheduleStats);
    // Any site's move counts: the notification names none.
    center.addObserver(NotificationNames::sitePlacementDidChange, this,
                       [this](const Notification&) { scheduleStats(); });
    // Hides the labels and dividers, which have nothing to show yet. No change is marked at this
    // point, so the document isn't read.
    display(std::nullopt);
}

void SiteStatsOverlayView::setMeasurements(const QString& measurements)
{
    if (measurements == m_measurements)
        return;
    m_measurements = measurements;
    computeStats();
}

void SiteStatsOverlayView::setCanvasSize(QSizeF canvasSize)
{
    if (canvasSize == m_canvasSize)
        return;
    m_canvasSize = canvasSize;
    computeStats();
}

const std::optional<SiteStatsModel>& SiteStatsOverlayView::currentStats() const
{
    // Asking may therefore do the whole computation and update the labels, even for a selection
    // large enough for the worker.
    catchUp();
    return m_currentStats;
}

QStringList SiteStatsOverlayView::texts() const
{
    catchUp();
    if (!m_currentStats)
        return {};
    return QStringList{m_currentStats->name} + m_currentStats->valueTexts();
}

QStringList SiteStatsOverlayView::shownTexts() const
{
    catchUp();
    if (!m_currentStats)
        return {};
    return {m_currentStats->name, m_currentStats->pivotShortText(), m_currentStats->sizeShortText()};
}

void SiteStatsOverlayView::scheduleStats()
{
    m_stale = true;
    // Counting up makes a worker's answer that is still on its way out of date. The timer needs no
    // restart when active, because startStats reads the state as it is when it runs.
    ++m_change;
    if (!m_statsTimer.isActive())
        m_statsTimer.start();
}

void SiteStatsOverlayView::catchUp() const
{
    if (m_stale)
        const_cast<SiteStatsOverlayView*>(this)->computeStats();
}

void SiteStatsOverlayView::startStats()
{
    // A getter or a new unit or canvas size may have brought the read-out up to date before the
    // timer fired.
    if (!m_stale)
        return;
    const QMRFFileHandler& handler = m_document.handler();
    const SiteSelectionManager& selection = m_document.handler().selectionManager();
    // A single selected site falls below the limit, so it goes through computeStats, where the box
    // of a text being typed in is taken into account; the worker's path doesn't ask for that box.
    if (!handler.qmrfFile() || selection.selectedSiteIDs().size() < selectionReadOnWorker) {
        computeStats();
        return;
    }
    // Copies, shared until either side writes: the worker reads them while
    // the document goes on being edited. A later change drops the answer.
    auto work = [document = *handler.qmrfFile(), selected = selection.selectedSiteIDs(),
                 measurements = m_measurements, canvasSize = m_canvasSize,
                 grouped = selection.isSelectionAGroup()] {
        return SiteStats::computeStats(&document, selected, measurements, canvasSize, grouped);
    };
    // The read-out stays stale while the worker runs, so a getter called meanwhile computes its
    // own answer instead of returning the old one.
    whenFinished(QtConcurrent::run(&SharedWorkers::pool(), std::move(work)), this,
                 [this, change = m_change](const QFuture<std::optional<SiteStatsModel>>& future) {
                     // The answer is dropped when the read-out was already made directly, when a
                     // newer change has come since, or when the future holds no result, in which
                     // case future.result() would have nothing to return.
                     if (!m_stale || change != m_change || future.resultCount() == 0)
                         return;
                     m_stale = false;
                     display(future.result());
                 });
}

void SiteStatsOverlayView::computeStats()
{
    // Cleared before anything is displayed: display calls shownTexts, which calls catchUp, and
    // with the flag still set that would enter computeStats again without end.
    m_stale = false;
    const QMRFFileHandler& handler = m_document.handler();
    const SiteSelectionManager& selection = m_document.handler().selectionManager();
    const QSet<QString>& selected = selection.selectedSiteIDs();
    if (m_typingPlacement && handler.qmrfFile() && selected.size() == 1) {
        const SiteStats::Site* site = SiteStats::findSite(*selected.cbegin(), *handler.qmrfFile());
        // Without a found site, or when the callback gives no placement, the document's own
        // placement is read out below.
        if (const auto typing = site ? m_typingPlacement(*selected.cbegin()) : std::nullopt) {
            // The typed box goes into a copy of the site, so the document keeps its placement
            // until the text itself is stored.
            SiteStats::Site shown = *site;
            shown.placement = *typing;
            display(SiteStats::makeSiteStats(shown, *handler.qmrfFile(), m_measurements, m_canvasSize));
            return;
        }
    }
    display(SiteStats::computeStats(handler.qmrfFile() ? &*handler.qmrfFile() : nullptr, selected, m_measurements,
                                    m_canvasSize, selection.isSelectionAGroup()));
}

void SiteStatsOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown as a selection is made: read out with the selection's change,
    // on a worker for thousands.
    scheduleStats();
}

void SiteStatsOverlayView::display(const std::optional<SiteStatsModel>& stats)
{
    // Stored first, because shownTexts builds the row from m_currentStats.
    m_currentStats = stats;
    const QStringList shown = shownTexts();
    setToolTip(stats ? stats->toolTipText() : QString());
    setAccessibleDescription(toolTip());
    for (int i = 0; i < m_labels.size(); ++i) {
        QLabel* label = m_labels[i];
        // With no read-out the list is empty, so each label gets an empty text and is hidden.
        const QString text = i < shown.size() ? shown[i] : QString();
        // A label whose text stays the same is left alone, and so is its accessible name, which
        // follows the text.
        if (label->text() != text) {
            label->setText(text);
            label->setAccessibleName(text);
        }
        label->setVisible(!text.isEmpty());
    }
    for (QWidget* divider : m_dividers)
        divider->setVisible(!shown.isEmpty());
}

#include "moc_SiteStatsOverlayView.cpp"
