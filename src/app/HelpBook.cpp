#include "app/HelpBook.h"

#include "platform/DiagnosticLog.h"

void HelpBook::openHelp(const QString& anchor)
{
    m_openedAnchors.append(anchor);
    DiagnosticLog::line(QStringLiteral("📖 HelpBook: open help at anchor ") + anchor);
}
