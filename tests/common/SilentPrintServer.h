/*
 * The function from lookup() blocks its thread until answer() stores a name; from then on each
 * question returns at once with the latest name.
 */
#pragma once

#include "printing/PrinterLookup.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <memory>

// A print server that takes the question and does not answer until the test
// lets it.
class SilentPrintServer {
public:
    PrinterLookup::Function lookup()
    {
        // Holds the state by shared pointer, not through this, so a question outlasting the
        // destructor's wait still has valid memory.
        return [state = m_state] {
            ++state->questions;
            QMutexLocker lock(&state->mutex);
            while (!state->answered)
                state->answer.wait(&state->mutex);
            return state->printerName;
        };
    }
    void answer(const QString& printerName)
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->printerName = printerName;
        m_state->answered = true;
        m_state->answer.wakeAll();
    }
    int questions() const { return m_state->questions; }
    ~SilentPrintServer()
    {
        // Frees blocked questions first; otherwise the wait below would run its full ten seconds.
        answer({});
        PrinterLookup::pool().waitForDone(10000);
    }

private:
    struct State {
        QMutex mutex;
        QWaitCondition answer;
        bool answered = false;
        QString printerName;
        std::atomic<int> questions = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
