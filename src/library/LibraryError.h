#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

// Error values of the content library, thrown where an operation fails (and
// carried by QFuture as exceptions).

// Base: every library error has a one-sentence description.
class LibraryError : public std::exception {
public:
    virtual QString localizedDescription() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray whatCache_;
};

// A failure of the web service transport, named after the URL loading
// client's error codes.
class URLError : public LibraryError {
public:
    enum class Code {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        badServerResponse = -1011,
        cannotParseResponse = -1017,
    };

    explicit URLError(Code code, const QUrl& failingURL = {}, const QString& detail = {});
    // An error the server explained in its answer (a SOAP fault's text, e.g.
    // "File not found: …"): the user sees that text instead of the code's.
    // The text is untrusted; it is kept cleaned by cleanServerMessage.
    static URLError fromServer(Code code, const QUrl& failingURL, const QString& serverMessage);

    // The longest server text kept, in characters.
    static constexpr qsizetype maximumServerMessageLength = 300;
    // Whitespace runs become one space; other control and format characters
    // (bidirectional overrides among them) are dropped; a longer text is cut
    // at the limit and ends in "…".
    static QString cleanServerMessage(QStringView text);

    Code code() const { return code_; }
    QUrl failingURL() const { return failingURL_; }
    QString detail() const { return detail_; }
    // Empty unless the server gave a reason.
    QString serverMessage() const { return serverMessage_; }
    QString localizedDescription() const override;

private:
    Code code_;
    QUrl failingURL_;
    QString detail_;
    QString serverMessage_;
};

// An error with a string domain, code -1 and a description, e.g. domain
// "ContentTreeParser" with "Failed to parse XML".
class DomainError : public LibraryError {
public:
    DomainError(const QString& domain, const QString& description, int code = -1);

    QString domain() const { return domain_; }
    int code() const { return code_; }
    QString localizedDescription() const override { return description_; }

private:
    QString domain_;
    QString description_;
    int code_;
};

// A failure of the file system: a folder or file that could not be made,
// written or read, or a path refused because it would leave its folder.
class FileError : public LibraryError {
public:
    enum class Code { writeFailed, readFailed, folderCreationFailed, pathOutsideFolder, noLibraryFolder };

    FileError(Code code, const QString& path, const QString& detail = {});

    Code code() const { return code_; }
    QString path() const { return path_; }
    QString localizedDescription() const override;

private:
    Code code_;
    QString path_;
    QString detail_;
};

// The errors of the library folder, with their fixed user texts.
class BackupError : public LibraryError {
public:
    enum class Case { fileSaveFailed, networkError, unknownError, folderCreationFailed, invalidBackupFolderURL };

    // The cases without payload.
    explicit BackupError(Case kind);
    // networkError with the URL error it carries.
    static BackupError network(const URLError& error);
    // fileSaveFailed / unknownError with the description of what caused it.
    static BackupError withCause(Case kind, const QString& causeDescription);

    Case kind() const { return kind_; }
    // The URL error carried by networkError, none otherwise.
    const std::optional<URLError>& urlError() const { return urlError_; }
    QString localizedDescription() const override;

private:
    Case kind_;
    QString cause_;
    std::optional<URLError> urlError_;
};

// The localized description of whatever a future or call threw.
QString describeException(const std::exception_ptr& error);
