#include "editor/CalendarProjectTracker.h"

#include "editing/QMRFFileHandler.h"

CalendarProjectTracker::CalendarProjectTracker(QMRFFileHandler* handler, QObject* parent)
    : QObject(parent)
    , m_handler(handler)
{
    if (!handler)
        return;
    connect(handler, &QMRFFileHandler::isFileOpenChanged, this, &CalendarProjectTracker::update);
    connect(handler, &QMRFFileHandler::currentFilePathChanged, this, &CalendarProjectTracker::update);
    update();
}

void CalendarProjectTracker::update()
{
    // Decided once per opened file, by the path it was opened from: a design
    // taken from the library forgets that path once open (Save asks where to
    // keep it) and is still the calendar it was.
    const bool fileOpen = m_handler && m_handler->isFileOpen();
    if (fileOpen == m_decided || (fileOpen && !m_handler->currentFilePath()))
        return;
    m_decided = fileOpen;
    m_project = fileOpen ? CalendarProject::forOpenedPath(m_handler->currentFilePath()) : CalendarProject{};
    emit projectChanged();
}

#include "moc_CalendarProjectTracker.cpp"
