// Entry point of the test binaries that need Qt Widgets (windows, the canvas,
// printer dialogs): a QApplication. Without a display the offscreen platform
// is used, so test discovery and CI runs work headless.
#include "TestRun.h"

#include <QApplication>

int main(int argc, char** argv)
{
    return testrun::run<QApplication>(argc, argv, testrun::Display::whenThere);
}
