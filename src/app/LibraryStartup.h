#pragma once

#include <QFuture>

class LibraryServices;
class QObject;

// The library start-up task of the launch: the library folder made and its
// required files looked for on a library worker, any missing ones downloaded
// (on the web service client's thread). The future, finished on `context`'s
// thread: whether every required file is present at the end. A failure ends
// the task quietly; it stays visible in the library folder service's state
// (downloadError). Run again, it starts over (the welcome screen's "Retry").
QFuture<bool> startLibraryTask(LibraryServices& library, QObject* context);
