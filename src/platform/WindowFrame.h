#pragma once

#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <optional>

// A window's frame kept in the settings store under its autosave name, so it
// comes back where the user left it; a window seen for the first time is
// centred on the screen's available area.
namespace WindowFrame {

inline QString settingsKey(const QString& autosaveName)
{
    return QStringLiteral("NSWindow Frame ") + autosaveName;
}

// The primary screen's available area; 1920 × 1080 at the origin without one.
inline QRect availableArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

inline void restoreOrCentre(QWidget& window, const SettingsStore* settings, const QString& autosaveName,
                            const std::optional<QRect>& area = std::nullopt)
{
    const QByteArray kept =
        settings && !autosaveName.isEmpty() ? settings->dataValue(settingsKey(autosaveName)) : QByteArray();
    if (!kept.isEmpty() && window.restoreGeometry(kept))
        return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(area.value_or(availableArea()).center());
    window.setGeometry(frame);
}

inline void keep(const QWidget& window, SettingsStore* settings, const QString& autosaveName)
{
    if (settings && !autosaveName.isEmpty())
        settings->setData(settingsKey(autosaveName), window.saveGeometry());
}

} // namespace WindowFrame
