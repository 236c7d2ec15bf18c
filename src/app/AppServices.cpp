#include "app/AppServices.h"

#include "app/HelpBook.h"
#include "app/NetworkMonitorService.h"
#include "app/SessionStorageService.h"

#include "artwork/ArtworkCache.h"
#include "editor/CalendarProjectTracker.h"
#include "editor/EditorDocument.h"
#include "export/ExportTemporaryFiles.h"
#include "library/LibraryServices.h"
#include "library/SiteArtwork.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/SettingsStore.h"
#include "platform/SharedWorkers.h"
#include "printing/PrintingServices.h"
#include "text/FontServices.h"
#include "text/TextFormatting.h"

AppServices::AppServices() : AppServices(Options{}) {}

AppServices::AppServices(Options options)
    : m_center(options.center ? options.center : &NotificationCenter::defaultCenter())
    , m_settings(options.settings ? options.settings : &SettingsStore::standard())
{
    // Documents opened and closed over a long session hand their pictures'
    // memory back to the system.
    ProcessMemory::returnLargeBlocksToTheSystem();
    // Qt's painting workers stay only while an editor window is open.
    SharedWorkers::letPaintingWorkersEndSoon();
    m_library = std::make_unique<LibraryServices>(*m_settings, *m_center);
    // The application's and the user's fonts, registered before anything
    // measures or draws text.
    m_fonts = std::make_unique<FontServices>();
    if (options.startFonts)
        startFonts();
    m_artworkCache = std::make_unique<ArtworkCache>();

    EditingServices::Options editing;
    editing.panelEnvironment = std::move(options.panelEnvironment);
    editing.beep = std::move(options.beep);
    // Laid out as a design lays text out, whatever the screen's resolution.
    editing.measureText = &TextFormatting::naturalSize;
    editing.artwork = SiteArtwork::libraryEnvironment(*m_library);
    editing.settings = m_settings;
    if (options.groupMoveWorkerSites)
        editing.groupMoveWorkerSites = *options.groupMoveWorkerSites;
    editing.whenFontsRegistered = [fonts = m_fonts.get()](QObject* context, std::function<void()> then) {
        fonts->whenRegistered(context, std::move(then));
    };
    m_editing = std::make_unique<EditingServices>(*m_center, std::move(editing));

    m_printing = std::make_unique<PrintingServices>(m_settings);
    m_helpBook = std::make_unique<HelpBook>();
    m_networkMonitor = std::make_unique<NetworkMonitorService>(m_library->soap());
    m_sessionStorage = std::make_unique<SessionStorageService>();

    // What writes killed in the folders written to left (a JPEG set cut
    // short, hidden temporary files) is put right at every start, of the
    // program and of the tool, off the main thread: in the folders the
    // settings remember and in every one a killed run noted.
    m_editing->backgroundPool().start([folders = ExportTemporaryFiles::foldersWrittenTo(*m_settings)] {
        ExportTemporaryFiles::finishInterruptedWritesAtStart(folders);
    });
}

AppServices::~AppServices()
{
    // Pages being drawn for a print and the controllers' background work read
    // the library's files and the fonts: they end before those go.
    m_sessionStorage.reset();
    m_networkMonitor.reset();
    m_printing.reset();
    m_editing.reset();
    m_artworkCache.reset();
    m_fonts.reset();
    m_library.reset();
}

void AppServices::startFonts()
{
    m_fonts->start();
}

void AppServices::startFontsInBackground()
{
    m_fonts->startInBackground();
}

std::unique_ptr<EditorDocument> AppServices::makeDocument(QWindow* window) const
{
    auto document = std::make_unique<EditorDocument>(*m_editing, m_artworkCache.get(), window);
    // A copy of a catalogue calendar is matched against the library's index
    // of the catalogue's marks, not against the catalogue read anew.
    document->calendarProject().setCatalogue([index = m_library->catalogueMarks()](const QStringList& folders) {
        return index->designsIn(folders);
    });
    return document;
}
