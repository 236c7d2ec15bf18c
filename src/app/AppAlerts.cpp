/*
 * Builds alert descriptions as plain values and turns such a value into a modal message box. The
 * builder functions fill in texts, button labels and the indices of the cancelling and destructive
 * buttons, and show() derives icon, roles, Escape and default button from those indices. The
 * answer is again an index into the same button list, so the order of labels in a builder and the
 * button constants in the header must change together.
 */
#include "app/AppAlerts.h"

#include <QUrl>

#include <QMessageBox>
#include <QPushButton>

namespace AppAlerts {

int show(QWidget* parent, const AppAlert& alert)
{
    QMessageBox box(parent);
    box.setWindowTitle(alert.title);
    box.setText(alert.text);
    box.setInformativeText(alert.informative);
    box.setAccessibleName(alert.text);
    // An index of 0 or more means the alert has a destructive choice, and that alone decides the
    // icon.
    box.setIcon(alert.destructiveButton >= 0 ? QMessageBox::Warning : QMessageBox::Information);
    QList<QPushButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // Cancel is tested first, so a button that is both would count as cancelling. A lone OK
        // with cancel index 0 therefore gets the reject role.
        const QMessageBox::ButtonRole role = i == alert.cancelButton        ? QMessageBox::RejectRole
                                             : i == alert.destructiveButton ? QMessageBox::DestructiveRole
                                                                            : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(alert.buttons[i], role);
        button->setAccessibleName(alert.buttons[i]);
        // Kept in the alert's own order, since the platform may place the buttons differently on
        // screen according to their roles.
        buttons << button;
    }
    // The index must lie within the button list: it is used unchecked here. At -1 no Escape button
    // is named.
    if (alert.cancelButton >= 0)
        box.setEscapeButton(buttons[alert.cancelButton]);
    // The safe answer is the default one.
    box.setDefaultButton(buttons.value(alert.cancelButton >= 0 ? alert.cancelButton : buttons.size() - 1));
    // exec() would otherwise make the box modal for the whole application, which is what happens
    // without a parent.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
    // A box closed without a clicked button gives a null pointer, which is not in the list, so
    // indexOf answers -1.
    return int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

// Cancel is index 0 and Reset index 1, matching resetButton. Cancel is thus also the default, and
// Enter pressed by habit resets nothing.
AppAlert resetSettings()
{
    return {QStringLiteral("Reset Settings"),
            QStringLiteral("Are you sure you want to reset all settings to their default values? This action cannot "
                           "be undone."),
            {},
            {QStringLiteral("Cancel"), QStringLiteral("Reset")},
            0,
            1};
}

AppAlert clearCachedData()
{
    return {QStringLiteral("Clear Cached Data"),
            QStringLiteral("This will delete all cached data and restart the application. The application will close "
                           "immediately. Do you want to continue?"),
            {},
            {QStringLiteral("Cancel"), QStringLiteral("Clear and Restart")},
            0,
            1};
}

AppAlert confirmUninstallation()
{
    return {QStringLiteral("Confirm Uninstallation"),
            QStringLiteral("Are you sure you want to uninstall? This action cannot be undone."),
            {},
            {QStringLiteral("Cancel"), QStringLiteral("Uninstall")},
            0,
            1};
}

// The two endings share the closing text and differ in whether leftover paths are listed. Neither
// button cancels or destroys, so show() takes the last one, OK at index 1, as default; index 0 is
// openApplicationsFolderButton.
AppAlert uninstallComplete(const QStringList& leftOver)
{
    const QString rest = QStringLiteral(
        "The program itself is still installed: remove it as the Uninstall window says. "
        "Your designs, fonts and camera photos were kept.");
    QString informative;
    if (leftOver.isEmpty()) {
        informative = QStringLiteral("All application data has been removed. ") + rest;
    } else {
        informative = QStringLiteral("Some application data could not be removed:\n");
        // Each path gets its own line: "/a" and "/b" give "• /a" and "• /b", and the newline that
        // starts the next sentence leaves a blank line after them.
        for (const QString& path : leftOver)
            informative += QStringLiteral("• ") + path + QLatin1Char('\n');
        informative += QStringLiteral("\nPlease delete it yourself. ") + rest;
    }
    return {QStringLiteral("Uninstall Complete"),
            QStringLiteral("Uninstall Complete"),
            informative,
            {QStringLiteral("Open Program Folder"), QStringLiteral("OK")},
            -1,
            -1};
}

// The single button is also the cancelling one, so Escape and Enter both answer 0.
AppAlert checkForUpdates()
{
    return {QStringLiteral("Check for Updates"),
            QStringLiteral("Tallowby Quillory is updated through your system's package manager."),
            {},
            {QStringLiteral("OK")},
            0,
            -1};
}

// Section and location go in through one two-argument arg() call, which fills both places at once;
// a "%2" inside a section's name is therefore not taken for a placeholder.
AppAlert helpNotOpened(const QString& reason, const QString& location, const QString& section)
{
    // A page of several sections opened by hand shows its first: the
    // section asked for is named, to be found on it.
    const QString where = section.isEmpty() ? QStringLiteral("\n\nLook for it in: ") + location
                                            : QStringLiteral("\n\nRead \"%1\" in: %2").arg(section, location);
    return {QStringLiteral("Cannot Open Help"),
            QStringLiteral("The help \"Tallowby Quillory Help\" could not be opened."),
            reason + where,
            {QStringLiteral("OK")},
            0,
            -1};
}

AppAlert linkNotOpened(const QString& name, const QUrl& address)
{
    return {QStringLiteral("Cannot Open Page"),
            QStringLiteral("The page \"%1\" could not be opened.").arg(name),
            QStringLiteral("No web browser could be started to show it.\n\nOpen this address in a web browser: ") +
                address.toString(),
            {QStringLiteral("OK")},
            0,
            -1};
}

} // namespace AppAlerts
