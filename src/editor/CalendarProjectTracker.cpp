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
    const bool open = m_handler && m_handler->isFileOpen() && m_handler->currentFilePath();
    if (open == m_decided)
        return;
    m_decided = open;
    m_project = open ? CalendarProject::forOpenedPath(m_handler->currentFilePath()) : CalendarProject{};
    emit projectChanged();
}
