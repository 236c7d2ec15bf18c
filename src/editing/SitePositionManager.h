#pragma once

#include "document/QMRFFile.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>

// Per-site geometry kept outside the document, shared by all editor windows:
// pivots that take precedence over the pivots stored in the sites, and the
// canvas positions at which the page built last placed its sites. Keyed by
// site id; never written to a document file. Main thread only.
class SitePositionManager : public QObject {
    Q_OBJECT
public:
    using Pivot = QMRFFile::GreetingCard::Panel::Site::Placement::Pivot;

    explicit SitePositionManager(QObject* parent = nullptr);

    const QHash<QString, Pivot>& sitePivots() const { return m_sitePivots; }
    void setSitePivots(QHash<QString, Pivot> pivots);

    const QHash<QString, QPointF>& sitePositions() const { return m_sitePositions; }
    void setSitePositions(QHash<QString, QPointF> positions);
    // Empties the positions if they are still the table `published` (what a
    // closed page set): they belong to that page alone. Returns the last
    // reference to whichever table is let go, the positions or `published`,
    // for the caller to free where freeing many makes no pause.
    [[nodiscard]] QHash<QString, QPointF> forgetSitePositions(QHash<QString, QPointF> published);

    // The pivot a site is drawn and saved with: its override, else its own.
    Pivot effectivePivot(const QMRFFile::GreetingCard::Panel::Site& site) const;

    // Empties the pivot table; an empty table stays as it is, unannounced.
    void resetPivots();

signals:
    void sitePivotsChanged();
    void sitePositionsChanged();
    void changed();

private:
    QHash<QString, Pivot> m_sitePivots;
    QHash<QString, QPointF> m_sitePositions;
};
