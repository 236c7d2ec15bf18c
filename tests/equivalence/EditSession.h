#pragma once

// Random edit sessions: a session is a list of steps, one a line, made from a
// seed, run through the editing layer the window uses (the document object of
// a window, its controller, its undo stack and the requests of its menus).
// After every step what must always hold is checked. A step names sites by
// their place on the page (taken modulo the number there), so any part of a
// session still runs: a failing session is shrunk to its shortest failing
// part and kept as a test.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppServices;
class CanvasScene;
class QImage;
class QMRFFileHandler;

namespace equivalence {

// The steps of the session of `seed`.
QStringList generateSession(std::uint64_t seed, int steps);
// The sample design the session of `seed` edits: each seed one of them, so
// seeds in turn walk every design of the sample content.
QString sessionDesign(std::uint64_t seed);

struct SessionFailure {
    int step = -1;     // the step after which the check failed, from 0
    QString check;     // which check
    QString detail;    // what was found
    QString line() const;
};

// Runs `steps` from the start on the sample design `design` (a path under
// the sample content) in `folder`: the first failure, or none.
std::optional<SessionFailure> runSession(const QString& design, const QStringList& steps, const QString& folder);

// The shortest part of `steps` (steps left out one or several at a time)
// that still fails the same check.
QStringList shrinkSession(const QString& design, const QStringList& steps, const QString& folder,
                          const SessionFailure& failure);

// The shortest part of `steps`, failing at `failingStep`, that still fails:
// `failsAgainAt` runs a part and gives the step where the same check fails
// again, or none.
QStringList shrunkSteps(const QStringList& steps, qsizetype failingStep,
                        const std::function<std::optional<qsizetype>(const QStringList&)>& failsAgainAt);

// The page `scene` shows once built with every picture drawn, at the
// canvas's own scale on white; none, with the reason in `why`, when it is not.
QImage drawnCanvas(CanvasScene& scene, const QMRFFileHandler& handler, QString* why);

// Where, in an image of `size` drawn from `scene` by drawnCanvas, the canvas
// marks a text holding more lines than its box shows.
QList<QRect> moreTextMarks(const CanvasScene& scene, QSize size);

// `canvas` with what `page` shows under `marks`: the window's own sign of a
// text holding more, which no page drawn for print or export carries.
QImage unmarked(QImage canvas, const QList<QRect>& marks, const QImage& page);

// A kept session: "design PATH" then the steps.
QString sessionText(const QString& design, const QStringList& steps);
bool readSession(const QString& text, QString* design, QStringList* steps);

} // namespace equivalence
