#pragma once

#include "editor/SiteStats.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class EditorDocument;
class NotificationCenter;
class QHBoxLayout;
class QLabel;

// The selection's read-out in the editor's bottom bar: its kind, then its
// pivot and its size in the user's unit, each a label named by its text; the
// tooltip holds the whole read-out, pivot and size in layout units (QMRF), the
// user's unit (Doc) and canvas points (Screen). The short row keeps the bar
// within a window of 1024 pixels. Recomputed when the selection, the document
// or the unit changes and whenever any site is moved, resized, turned or
// skewed; with nothing to read out it keeps the bar's height, empty. Changes
// are read out once per turn of the event loop however many arrive; a
// selection of thousands is read out on a worker meanwhile. What the
// read-out is asked for is as of now.
class SiteStatsOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int targetHeight = 16;

    SiteStatsOverlayView(EditorDocument& document, NotificationCenter& center, QWidget* parent = nullptr);

    void setMeasurements(const QString& measurements);
    void setCanvasSize(QSizeF canvasSize);
    const std::optional<SiteStatsModel>& currentStats() const;
    // The seven texts of the read-out, the name first; empty with no read-out.
    QStringList texts() const;
    // The three texts on the row: the name, the pivot and the size.
    QStringList shownTexts() const;

    // Reads the read-out out now.
    void computeStats();
    // The box of a text while it is typed in, which grows before the
    // document holds it: the read-out of that one text follows it. None
    // when the site is not being typed in.
    using TypingPlacement = std::function<std::optional<SiteStats::Site::Placement>(const QString& siteID)>;
    void setTypingPlacement(TypingPlacement placement) { m_typingPlacement = std::move(placement); }
    // The typed text's box changed: read out again on the next turn.
    void typingBoxChanged() { scheduleStats(); }
    // From this many selected objects the read-out is made on a worker.
    static constexpr qsizetype selectionReadOnWorker = 2000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(const std::optional<SiteStatsModel>& stats);
    // A change: the read-out is made again on the next turn.
    void scheduleStats();
    void startStats();
    // Reads out now what changed since the last read-out, if anything did.
    void catchUp() const;

    EditorDocument& m_document;
    TypingPlacement m_typingPlacement;
    QString m_measurements = QStringLiteral("Inches");
    QSizeF m_canvasSize;
    std::optional<SiteStatsModel> m_currentStats;
    // A change not read out yet, and which change a worker's read-out is of.
    bool m_stale = false;
    quint64 m_change = 0;
    QTimer m_statsTimer;
    QList<QLabel*> m_labels;
    QList<QWidget*> m_dividers;
};
