#pragma once

#include <QString>

#include <optional>

// Why a font file could not be registered. Kept in the font loader's table of
// failures under the file's name; nothing shows them to the user.
class FontLoaderError {
public:
    enum class Code {
        registrationFailed,         // the font system refused the font
        dataProviderCreationFailed, // the file could not be read
        cgFontCreationFailed,       // the bytes are not a font
    };

    // A platform error attached to `registrationFailed`.
    struct PlatformError {
        QString domain;
        int code = 0;
        QString localizedDescription;
        bool operator==(const PlatformError&) const = default;
    };

    static FontLoaderError registrationFailed(std::optional<PlatformError> error = std::nullopt);
    static FontLoaderError dataProviderCreationFailed();
    static FontLoaderError cgFontCreationFailed();

    Code code() const { return m_code; }
    const std::optional<PlatformError>& platformError() const { return m_error; }

    // The user-readable description, built when asked for.
    QString errorDescription() const;

    bool operator==(const FontLoaderError&) const = default;

private:
    FontLoaderError(Code code, std::optional<PlatformError> error) : m_code(code), m_error(std::move(error)) {}
    Code m_code;
    std::optional<PlatformError> m_error;
};
