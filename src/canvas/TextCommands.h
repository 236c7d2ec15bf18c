#pragma once

#include <QString>

#include <functional>
#include <optional>

class NotificationCenter;
class QObject;

// The text commands of the Font menu. The menu does not know which text is
// being edited: it posts one notification per command, and every canvas's
// text editor hears them all and acts only while it edits a text.
enum class TextCommand {
    toggleBold,
    toggleItalic,
    toggleUnderline,
    increaseSize,
    decreaseSize,
    kernDefault,
    kernNone,
    kernTighten,
    kernLoosen,
    copyStyle,
    pasteStyle,
};

namespace TextCommands {

// The command a notification name asks for; none for any other name.
std::optional<TextCommand> commandForNotification(const QString& name);

// Calls `execute` with the command of each of the eleven notifications posted
// on `center`, for as long as `context` lives.
void observe(NotificationCenter& center, QObject* context, std::function<void(TextCommand)> execute);

} // namespace TextCommands
