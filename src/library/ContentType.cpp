/*
 * Translates catalogue types to their folder names and back, and to the lower-case names used in
 * logs.
 */
#include "library/ContentType.h"

QString contentTypeRawValue(ContentType type)
{
    switch (type) {
    case ContentType::layouts: return QStringLiteral("Layouts");
    case ContentType::graphics: return QStringLiteral("Graphics");
    case ContentType::blanks: return QStringLiteral("Blanks");
    }
    return {};
}

std::optional<ContentType> contentTypeFromRawValue(const QString& text)
{
    // Tries each type's raw value instead of keeping a second table, so both directions always
    // agree; "layouts" in lower case gives none.
    for (ContentType type : allContentTypes) {
        if (text == contentTypeRawValue(type))
            return type;
    }
    return std::nullopt;
}

QString contentTypeCaseName(ContentType type)
{
    switch (type) {
    case ContentType::layouts: return QStringLiteral("layouts");
    case ContentType::graphics: return QStringLiteral("graphics");
    case ContentType::blanks: return QStringLiteral("blanks");
    }
    return {};
}
