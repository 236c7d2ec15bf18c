// Entry point of the model test binaries: a QGuiApplication on the offscreen
// platform and no Qt Widgets linked at all, so a model that reached for a
// widget would not link, and a test that made one would fail.
#include "TestRun.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    return testrun::run<QGuiApplication>(argc, argv, testrun::Display::never);
}
