#pragma once

#include "calendar/CalendarProject.h"

#include <QObject>
#include <QPointer>

class QMRFFileHandler;

// Keeps the calendar project of the document a window has open. It is decided
// from the path the document was opened from, the first time the controller
// has an open document with a path, and kept while it stays open: a Save As
// into another folder does not change what the page shows. A document that
// keeps its calendar itself (a calendar saved anywhere) is that calendar,
// with the first month it keeps, once it has arrived; one that keeps none and
// whose path names no calendar is the catalogue calendar it is a copy of,
// when the library holds it. Closing the document
// forgets it, so a document opened afterwards is decided afresh.
class CalendarProjectTracker : public QObject {
    Q_OBJECT
public:
    explicit CalendarProjectTracker(QMRFFileHandler* handler, QObject* parent = nullptr);

    const CalendarProject& project() const { return m_project; }
    // The first month the open document keeps; none when it keeps none.
    std::optional<QDate> storedStartDate() const { return m_storedStartDate; }

signals:
    void projectChanged();

private:
    void update();

    QPointer<QMRFFileHandler> m_handler;
    CalendarProject m_project;
    std::optional<QDate> m_storedStartDate;
    bool m_decided = false;
    bool m_readStored = false;
};
