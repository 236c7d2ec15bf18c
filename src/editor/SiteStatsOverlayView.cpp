#include "editor/SiteStatsOverlayView.h"

#include "editing/EditingContext.h"
#include "editing/NotificationNames.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "platform/NotificationCenter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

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
        if (i > 0) {
            auto* divider = new QFrame(this);
            divider->setFrameShape(QFrame::VLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setFixedHeight(targetHeight - 4);
            m_dividers.append(divider);
            layout->addWidget(divider);
        }
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(i == 0 ? name : small);
        label->setForegroundRole(QPalette::WindowText);
        m_labels.append(label);
        layout->addWidget(label);
    }
    layout->addStretch(1);

    connect(&document.context().selectionManager(), &SiteSelectionManager::selectedSiteIDsChanged, this,
            &SiteStatsOverlayView::computeStats);
    // Grouped or not, the same objects read differently.
    connect(&document.context().selectionManager(), &SiteSelectionManager::siteGroupsChanged, this,
            &SiteStatsOverlayView::computeStats);
    connect(&document.handler(), &QMRFFileHandler::qmrfFileChanged, this, &SiteStatsOverlayView::computeStats);
    // Any site's move counts: the notification names none.
    center.addObserver(NotificationNames::sitePlacementDidChange, this,
                       [this](const Notification&) { computeStats(); });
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

QStringList SiteStatsOverlayView::texts() const
{
    if (!m_currentStats)
        return {};
    return QStringList{m_currentStats->name} + m_currentStats->valueTexts();
}

QStringList SiteStatsOverlayView::shownTexts() const
{
    if (!m_currentStats)
        return {};
    return {m_currentStats->name, m_currentStats->pivotShortText(), m_currentStats->sizeShortText()};
}

void SiteStatsOverlayView::computeStats()
{
    const QMRFFileHandler& handler = m_document.handler();
    const SiteSelectionManager& selection = m_document.context().selectionManager();
    display(SiteStats::computeStats(handler.qmrfFile() ? &*handler.qmrfFile() : nullptr, selection.selectedSiteIDs(),
                                    m_measurements, m_canvasSize, selection.isSelectionAGroup()));
}

void SiteStatsOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    computeStats();
}

void SiteStatsOverlayView::display(const std::optional<SiteStatsModel>& stats)
{
    m_currentStats = stats;
    const QStringList shown = shownTexts();
    setToolTip(stats ? stats->toolTipText() : QString());
    setAccessibleDescription(toolTip());
    for (int i = 0; i < m_labels.size(); ++i) {
        QLabel* label = m_labels[i];
        const QString text = i < shown.size() ? shown[i] : QString();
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
