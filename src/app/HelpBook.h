#pragma once

#include <QString>
#include <QStringList>

// The application's help book, opened at an anchor ("index", "2142", "2030",
// "2903"). Its pages and the window that shows them come later; until then
// opening it records the anchor and logs one line. Main thread.
class HelpBook {
public:
    void openHelp(const QString& anchor);
    // Every anchor asked for, in order.
    const QStringList& openedAnchors() const { return m_openedAnchors; }

private:
    QStringList m_openedAnchors;
};
