#pragma once

// Random edit sessions done the way a user does them, in two real editor
// windows (in-process, offscreen) open on two copies of one catalogue design,
// so that their objects share every id. Each step acts in one window: canvas
// keys (Tab, arrows, Return or F2 to type, typed letters, Escape, Delete),
// the items of the shared menus, the floating toolbars' buttons, another page
// chosen, a save. After every step the other document is byte for byte as it
// was, its undo history untouched; Undo and Redo from the Edit menu give back
// the document before and after an edit; now and then the canvas is held
// against the page drawn from the document. A step names a window ("a" or
// "b") and its objects by their place on the page (taken modulo their
// number), so any part of a session still runs and a failing one shrinks.
// Used by the editor tests (a few fixed seeds) and the soak (fresh seeds).
// QUILLORY_SESSION_TRACE set: each step is printed as it runs, with the undo
// history, selection and typing it left.

#include "EditSession.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace windowsessions {

// The steps of the session of `seed`.
QStringList generateSteps(std::uint64_t seed, int steps);

// Runs `steps` on two copies of the sample design `design` (a path under the
// sample content), made in `folder`: the first failure, or none.
std::optional<equivalence::SessionFailure> runSession(const QString& design, const QStringList& steps,
                                                      const QString& folder);

// The shortest part of `steps` that still fails the same check.
QStringList shrinkSession(const QString& design, const QStringList& steps, const QString& folder,
                          const equivalence::SessionFailure& failure);

// What a failing session prints so that it can be run again: its seed, the
// failure, the design and every step.
QString failureReport(std::uint64_t seed, const QString& design, const QStringList& steps,
                      const equivalence::SessionFailure& failure);

} // namespace windowsessions
