#include "DocumentArguments.h"

#include "editing/QMRFFileHandler.h"

#include <QEventLoop>
#include <QRegularExpression>

std::optional<QDate> parseMonth(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), 1);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QLocale> parseLocale(const QString& text)
{
    const QLocale locale(text);
    if (locale == QLocale::c() && text != u"C" && text != u"POSIX")
        return std::nullopt;
    return locale;
}

void settleDeferredWork(QMRFFileHandler& handler)
{
    while (handler.hasDeferredWork()) {
        QEventLoop loop;
        QObject::connect(&handler, &QMRFFileHandler::deferredWorkFinished, &loop, &QEventLoop::quit);
        if (handler.hasDeferredWork())
            loop.exec();
    }
}
