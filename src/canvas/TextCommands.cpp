/*
 * One table pairs each notification name with its command, and both the lookup and the
 * subscription walk it, so a pair added there serves both.
 */
#include "canvas/TextCommands.h"

#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <array>
#include <utility>

namespace {

// The declared size must follow the list: a pair too many does not compile, while 11 with ten
// pairs leaves a last entry of an empty name and toggleBold, the enum's zero value.
const std::array<std::pair<QLatin1String, TextCommand>, 11> commandNames = {{
    {NotificationNames::requestToggleBold, TextCommand::toggleBold},
    {NotificationNames::requestToggleItalic, TextCommand::toggleItalic},
    {NotificationNames::requestToggleUnderline, TextCommand::toggleUnderline},
    {NotificationNames::requestIncreaseFontSize, TextCommand::increaseSize},
    {NotificationNames::requestDecreaseFontSize, TextCommand::decreaseSize},
    {NotificationNames::requestKernUseDefault, TextCommand::kernDefault},
    {NotificationNames::requestKernUseNone, TextCommand::kernNone},
    {NotificationNames::requestKernTighten, TextCommand::kernTighten},
    {NotificationNames::requestKernLoosen, TextCommand::kernLoosen},
    {NotificationNames::requestCopyStyle, TextCommand::copyStyle},
    {NotificationNames::requestPasteStyle, TextCommand::pasteStyle},
}};

} // namespace

namespace TextCommands {

std::optional<TextCommand> commandForNotification(const QString& name)
{
    for (const auto& [notification, command] : commandNames) {
        // The match is exact and case-sensitive.
        if (name == notification)
            return command;
    }
    return std::nullopt;
}

void observe(NotificationCenter& center, QObject* context, std::function<void(TextCommand)> execute)
{
    for (const auto& [notification, command] : commandNames) {
        // Before C++20 a lambda cannot capture a structured binding, hence the plain copy.
        const TextCommand c = command;
        // Each observer keeps its own copy of `execute`, so state held by value inside it is not
        // shared between commands.
        center.addObserver(notification, context, [execute, c](const Notification&) { execute(c); });
    }
}

} // namespace TextCommands
