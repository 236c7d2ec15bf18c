#pragma once

#include "text/FontLoader.h"
#include "text/FontManager.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

// The one font loader and font manager of the process, made after the
// application object on the main thread and destroyed before it.
//
// The fonts' files are read, parsed and told apart on a worker thread of its
// own; only their registration with the font database happens on the main
// thread.
class FontServices : public QObject {
    Q_OBJECT
public:
    explicit FontServices(FontLoader::Environment loader = FontLoader::defaultEnvironment(),
                          FontManager::Environment manager = FontManager::defaultEnvironment());
    ~FontServices() override;
    FontServices(const FontServices&) = delete;
    FontServices& operator=(const FontServices&) = delete;

    // The start-up for callers that draw at once (the command-line tool):
    // returns with every font registered; the font manager follows 0.1 s
    // later, so that it counts the fonts just registered as installed.
    void start();
    // The launch: returns at once. The files are read on the worker, then
    // registered on the main thread a few milliseconds at a time between
    // its events; the font manager follows 0.1 s after the last.
    void startInBackground();

    // Whether a start has begun, and whether it has registered every font.
    bool isStarted() const { return m_state != State::idle; }
    bool isRegistered() const { return m_state == State::registered; }
    // Calls `then` on the main thread once every font of the start is
    // registered; at once when they are, or when no start has begun. Never
    // called once `context` is gone.
    void whenRegistered(QObject* context, std::function<void()> then);
    // Returns once every font of a start that has begun is registered.
    void waitUntilRegistered();

    FontLoader& fontLoader() { return m_loader; }
    // The font manager; made on the spot when start-up has not made it yet
    // (after the fonts of a start under way are in).
    FontManager& fontManager();

signals:
    // Every font of the start is registered.
    void fontsRegistered();

private:
    struct Scan {
        FontLoader::StartFiles start;
        QList<FontLoader::Inspection> inspections;
    };
    enum class State { idle, scanning, registering, registered };

    void beginScan();
    void takeScan();
    // Registers inspections until `budgetMs` has passed (all when negative).
    void registerSome(int budgetMs);
    void finish();

    FontLoader m_loader;
    FontManager::Environment m_managerEnvironment;
    std::unique_ptr<FontManager> m_manager;

    State m_state = State::idle;
    Scan m_scan;
    qsizetype m_next = 0;
    QFutureWatcher<Scan> m_watcher;
    // Last: the worker finishes before what it reports to goes.
    QThreadPool m_pool;
};
