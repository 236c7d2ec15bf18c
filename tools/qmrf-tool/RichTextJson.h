#pragma once

#include "platform/RichText.h"

#include <QJsonObject>

// The JSON form of rich text that the tool prints: {"text", "runs": [{"start",
// "length", "font", "family", "size", "bold", "italic", "underline",
// "strikethrough", "color", "background", "kern", "alignment"}]}, colours as
// "#RRGGBBAA". Shared by the richtext and dump commands.
QJsonObject richTextJson(const RichText& text);
