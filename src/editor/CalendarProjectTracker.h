#pragma once

#include "calendar/CalendarProject.h"
#include "document/DesignMarks.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMRFFileHandler;

// Keeps the calendar project of the document a window has open. It is decided
// from the path the document was opened from, the first time the controller
// has an open document with a path, and kept while it stays open: a Save As
// into another folder does not change what the page shows. A document that
// keeps its calendar itself (a calendar saved anywhere) is that calendar,
// with the first month it keeps, once it has arrived; one that keeps none and
// whose path names no calendar is the catalogue calendar it is a copy of,
// when the library holds it: that is looked up off the window's thread, and
// the project changes when the answer comes. Closing the document forgets
// it, so a document opened afterwards is decided afresh.
class CalendarProjectTracker : public QObject {
    Q_OBJECT
public:
    // The designs of the library's calendar folders with their marks; asked
    // on a worker. Without one the folders are read there.
    using Catalogue = std::function<QList<MarkedDesign>(const QStringList& folders)>;

    explicit CalendarProjectTracker(QMRFFileHandler* handler, QObject* parent = nullptr);

    const CalendarProject& project() const { return m_project; }
    // The first month the open document keeps; none when it keeps none.
    std::optional<QDate> storedStartDate() const { return m_storedStartDate; }

    void setCatalogue(Catalogue catalogue) { m_catalogue = std::move(catalogue); }
    // The catalogue is being searched for the calendar the document is a copy of.
    bool isLookingUp() const { return m_lookingUp; }
    // The document may be a copy of a catalogue calendar (a one-page
    // calendar project that keeps no calendar and lies outside the calendar
    // folders) and the library holds no calendar to tell it by: its grid
    // cannot be drawn until the library is synchronised.
    bool isMissingItsOriginal() const { return m_missingOriginal; }

signals:
    void projectChanged();
    // The look in the catalogue has ended, whatever it found.
    void lookupFinished();

private:
    void update();
    void lookUp(const QMRFFile& document);

    QPointer<QMRFFileHandler> m_handler;
    CalendarProject m_project;
    std::optional<QDate> m_storedStartDate;
    Catalogue m_catalogue;
    bool m_decided = false;
    bool m_readStored = false;
    bool m_lookingUp = false;
    bool m_missingOriginal = false;
    // Raised by each close: a look begun for an earlier document is dropped.
    quint64 m_opening = 0;
};
