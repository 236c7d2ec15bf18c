#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

class QMRFFileHandler;

// What the commands that open a document and draw it share.

// "YYYY-MM" as the first day of that month; none for anything else.
std::optional<QDate> parseMonth(const QString& text);
// A locale name Qt knows ("en_US", "de", "C"); none for any other, which Qt
// would quietly take for the C locale.
std::optional<QLocale> parseLocale(const QString& text);
// Runs the event loop until the controller's queued work (what follows an
// open: embedded pictures, the stacking order) has finished.
void settleDeferredWork(QMRFFileHandler& handler);
