#pragma once

class QObject;
class QAccessibleInterface;
class QString;

// Every top-level window of ours is announced as a window. A window made of a
// plain QWidget (the browsers, pickers, camera and settings windows) would
// reach the accessibility bus with the role of a bare container ("filler"),
// which a screen reader does not announce as a window; a main window or
// dialog already has its role.
namespace WindowRoles {

// Installs the role for the run, and keeps a list or table without the
// keyboard from telling its current entry as focused; a second call does nothing. Before the first
// window is asked for its accessible interface.
void install();

// The interface the installed factory gives `object`, reached as `className`
// in its class chain; null when Qt's own is the right one.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object);

} // namespace WindowRoles
