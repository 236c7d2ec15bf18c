#include "text/FontServices.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>
#include <QtConcurrent/QtConcurrentRun>


namespace {

// The main thread registers for this long before it answers its events again.
constexpr int sliceMs = 8;

} // namespace

FontServices::FontServices(FontLoader::Environment loader, FontManager::Environment manager)
    : m_loader(std::move(loader)), m_managerEnvironment(std::move(manager))
{
    // One thread, whatever the machine: the files are read one after another,
    // and the window that shows meanwhile keeps the other cores.
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        if (m_state != State::scanning)
            return; // taken already by a wait
        takeScan();
        registerSome(sliceMs);
    });
}

FontServices::~FontServices()
{
    m_watcher.disconnect(this);
    m_pool.waitForDone();
}

void FontServices::start()
{
    if (m_state == State::idle)
        beginScan();
    waitUntilRegistered();
}

void FontServices::startInBackground()
{
    if (m_state == State::idle)
        beginScan();
}

void FontServices::beginScan()
{
    m_state = State::scanning;
    QThreadPool* pool = &m_pool;
    // The files are read one after another in this one task: a task waiting
    // for more tasks of the same pool would hold the pool's only thread,
    // which those tasks need to run.
    m_watcher.setFuture(QtConcurrent::run(pool, [environment = m_loader.environment()] {
        Scan scan;
        scan.start = FontLoader::startFiles(environment);
        scan.inspections.reserve(scan.start.files.size());
        for (const QString& file : std::as_const(scan.start.files))
            scan.inspections.append(FontLoader::inspect(file));
        return scan;
    }));
}

void FontServices::takeScan()
{
    m_scan = m_watcher.future().takeResult();
    m_next = 0;
    m_state = State::registering;
}

void FontServices::registerSome(int budgetMs)
{
    if (m_state != State::registering)
        return;
    QElapsedTimer clock;
    clock.start();
    while (m_next < m_scan.inspections.size()) {
        m_loader.registerInspected(m_scan.inspections.at(m_next++));
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs && m_next < m_scan.inspections.size()) {
            QTimer::singleShot(0, this, [this] { registerSome(sliceMs); });
            return;
        }
    }
    finish();
}

void FontServices::finish()
{
    m_loader.finishStart(m_scan.start);
    m_scan = {};
    m_state = State::registered;
    QTimer::singleShot(100, this, [this] { fontManager(); });
    emit fontsRegistered();
}

void FontServices::waitUntilRegistered()
{
    if (m_state == State::scanning) {
        m_watcher.waitForFinished();
        takeScan();
    }
    registerSome(-1);
}

void FontServices::whenRegistered(QObject* context, std::function<void()> then)
{
    if (m_state == State::idle || m_state == State::registered) {
        then();
        return;
    }
    connect(this, &FontServices::fontsRegistered, context, std::move(then), Qt::SingleShotConnection);
}

FontManager& FontServices::fontManager()
{
    if (!m_manager) {
        // Made after the fonts of the start, which count as installed.
        waitUntilRegistered();
        m_manager = std::make_unique<FontManager>(m_managerEnvironment);
    }
    return *m_manager;
}

#include "moc_FontServices.cpp"
