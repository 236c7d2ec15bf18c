#pragma once

// What every test binary does before and around its tests, whichever Qt
// application object it runs under (TestMain.cpp with Widgets,
// GuiFreeTestMain.cpp without).

#include "platform/ExitWorkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace testrun {

// Which platform plugin a run without a display uses.
enum class Display {
    whenThere, // the desktop's when there is one (widget tests may be watched), else offscreen
    never,     // offscreen always: the tests draw nothing anyone could see
};

// Tests never touch the real home: every XDG folder points into `home`, a
// fresh temporary folder removed on exit. False when it cannot be made.
bool prepare(const QTemporaryDir& home, Display display);

// Names the application as the program does, so settings and folders land
// where the program's would.
void nameApplication();

// Runs the tests under an application object of type `Application`;
// `started`, when given, runs once that object exists.
template <typename Application>
int run(int argc, char** argv, Display display, void (*started)() = nullptr)
{
    const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quillory-test-XXXXXX"));
    if (!prepare(home, display)) {
        std::fprintf(stderr, "cannot create a temporary home\n");
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    nameApplication();
    if (started)
        started();
    // Workers a test left behind (a printer question) end before the statics
    // go, as in the program.
    return ExitWorkers::leave(RUN_ALL_TESTS());
}

} // namespace testrun
