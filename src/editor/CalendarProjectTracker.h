#pragma once

#include "calendar/CalendarProject.h"

#include <QObject>
#include <QPointer>

class QMRFFileHandler;

// Keeps the calendar project of the document a window has open. It is decided
// from the path the document was opened from, the first time the controller
// has an open document with a path, and kept while it stays open: a Save As
// into another folder does not change what the page shows. Closing the
// document forgets it, so a document opened afterwards is decided afresh.
class CalendarProjectTracker : public QObject {
    Q_OBJECT
public:
    explicit CalendarProjectTracker(QMRFFileHandler* handler, QObject* parent = nullptr);

    const CalendarProject& project() const { return m_project; }

signals:
    void projectChanged();

private:
    void update();

    QPointer<QMRFFileHandler> m_handler;
    CalendarProject m_project;
    bool m_decided = false;
};
