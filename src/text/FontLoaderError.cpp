/*
 * Builds the failures of font loading and words them on request; only a registration failure can
 * carry a platform error, whose own text then ends the description.
 */
#include "text/FontLoaderError.h"

FontLoaderError FontLoaderError::registrationFailed(std::optional<PlatformError> error)
{
    return FontLoaderError(Code::registrationFailed, std::move(error));
}

FontLoaderError FontLoaderError::dataProviderCreationFailed()
{
    return FontLoaderError(Code::dataProviderCreationFailed, std::nullopt);
}

FontLoaderError FontLoaderError::cgFontCreationFailed()
{
    return FontLoaderError(Code::cgFontCreationFailed, std::nullopt);
}

QString FontLoaderError::errorDescription() const
{
    switch (m_code) {
    case Code::registrationFailed:
        // FontLoader attaches no platform error, so its registration failures get the wording for
        // an unknown reason.
        if (m_error)
            return QStringLiteral("Font registration failed: ") + m_error->localizedDescription;
        return QStringLiteral("Font registration failed for unknown reason");
    case Code::dataProviderCreationFailed:
        return QStringLiteral("Failed to create data provider from font file");
    case Code::cgFontCreationFailed:
        return QStringLiteral("Failed to create CGFont from data provider");
    }
    // Reached only when m_code is none of the listed values.
    return {};
}
