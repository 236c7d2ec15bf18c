#pragma once

class QObject;
class QAccessibleInterface;
class QString;

// Every pop-up picker (QComboBox) is read by its own name, its choice as its
// value. On Linux Qt's own interface gives a combo box's shown text as its
// name and ignores the accessible name set on it, so a screen reader hears
// "Inches, combo box" where the label says "Show Measurements in:". A picker
// without a name of its own takes its label's (the QLabel whose buddy it is),
// then its shown text as before.
namespace PickerNames {

// Installs the names for the run; a second call does nothing. Before the first
// picker is asked for its accessible interface.
void install();

// The interface the installed factory gives `object`, reached as `className`
// in its class chain; null when Qt's own is the right one.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object);

} // namespace PickerNames
