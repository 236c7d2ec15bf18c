#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

// The three catalogues of the content library. The raw value is also the name
// of the catalogue's folder in the library folder and the first segment of
// every server path of that catalogue.
enum class ContentType { layouts, graphics, blanks };

inline constexpr std::array<ContentType, 3> allContentTypes{ContentType::layouts, ContentType::graphics,
                                                            ContentType::blanks};

// "Layouts", "Graphics" or "Blanks".
QString contentTypeRawValue(ContentType type);

// Exact, case-sensitive match of a raw value; anything else gives none.
std::optional<ContentType> contentTypeFromRawValue(const QString& text);

// The lower-case case name ("layouts", "graphics", "blanks"), for log lines.
QString contentTypeCaseName(ContentType type);

inline size_t qHash(ContentType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(type), seed);
}

Q_DECLARE_METATYPE(ContentType)
