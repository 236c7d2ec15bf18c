#include "editor/CalendarProjectTracker.h"

#include "editing/QMRFFileHandler.h"
#include "library/FutureSupport.h"
#include "library/LibraryLocation.h"
#include "platform/SharedWorkers.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

CalendarProjectTracker::CalendarProjectTracker(QMRFFileHandler* handler, QObject* parent)
    : QObject(parent)
    , m_handler(handler)
{
    if (!handler)
        return;
    connect(handler, &QMRFFileHandler::isFileOpenChanged, this, &CalendarProjectTracker::update);
    connect(handler, &QMRFFileHandler::currentFilePathChanged, this, &CalendarProjectTracker::update);
    connect(handler, &QMRFFileHandler::qmrfFileChanged, this, &CalendarProjectTracker::update);
    update();
}

void CalendarProjectTracker::update()
{
    // Decided once per opened file, by the path it was opened from: a design
    // taken from the library forgets that path once open (Save asks where to
    // keep it) and is still the calendar it was.
    const bool fileOpen = m_handler && m_handler->isFileOpen();
    if (!fileOpen) {
        if (!m_decided)
            return;
        m_decided = false;
        m_readStored = false;
        m_project = {};
        m_storedStartDate.reset();
        m_missingOriginal = false;
        ++m_opening;
        const bool wasLookingUp = std::exchange(m_lookingUp, false);
        emit projectChanged();
        if (wasLookingUp)
            emit lookupFinished();
        return;
    }
    bool changed = false;
    if (!m_decided && m_handler->currentFilePath()) {
        m_decided = true;
        m_project = CalendarProject::forOpenedPath(m_handler->currentFilePath());
        changed = true;
    }
    // What the file keeps of its calendar counts over its folder; it is read
    // once, when the document has arrived.
    if (m_decided && !m_readStored && m_handler->qmrfFile()) {
        m_readStored = true;
        const QMRFFile& document = *m_handler->qmrfFile();
        if (const std::optional<StoredCalendar> stored = storedCalendar(document)) {
            m_project = stored->project;
            m_storedStartDate = stored->startDate;
            changed = true;
        } else if (m_project.kind == CalendarKind::none && !hasUnusableCalendarSetup(document)) {
            // A catalogue calendar copied out of the library, or renamed in
            // it, is still that calendar: known by what it holds. Its first
            // save keeps the calendar in the file.
            if (document.zedocument.greetingCard.projectType == ProjectType::calendar)
                lookUp(document);
        }
    }
    if (changed)
        emit projectChanged();
}

void CalendarProjectTracker::lookUp(const QMRFFile& document)
{
    const std::optional<QString> library = LibraryLocation::backupFolder();
    const QStringList folders = library ? catalogueCalendarFolders(*library) : QStringList();
    m_lookingUp = true;
    const quint64 opening = m_opening;
    // The catalogue's marks are asked (or its folders read) on a worker,
    // never on the window's thread: the catalogue grows.
    struct Answer {
        std::optional<CalendarProject> copied;
        bool missingOriginal = false;
    };
    QFuture<Answer> found = QtConcurrent::run(
        &SharedWorkers::pool(), [catalogue = m_catalogue, folders, library, document]() {
            const QList<MarkedDesign> designs = folders.isEmpty() ? QList<MarkedDesign>()
                                                : catalogue       ? catalogue(folders)
                                                                  : catalogueCalendarsIn(*library);
            Answer answer;
            answer.copied = catalogueCalendarAmong(document, designs);
            answer.missingOriginal = !answer.copied && mayBeCopyOfMissingCalendar(document, designs);
            return answer;
        });
    whenFinished(found, this, [this, opening](QFuture<Answer> result) {
        if (opening != m_opening)
            return;
        m_lookingUp = false;
        Answer answer = result.resultCount() > 0 ? result.result() : Answer{};
        m_missingOriginal = answer.missingOriginal;
        if (answer.copied)
            m_project = std::move(*answer.copied);
        emit projectChanged();
        emit lookupFinished();
    });
}

#include "moc_CalendarProjectTracker.cpp"
