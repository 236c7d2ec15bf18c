/*
 * Builds the library's error values and turns them into text for the user. A value gets its code,
 * case or text when it is built, and localizedDescription() makes the sentence from them; what()
 * offers the same sentence as UTF-8 bytes. Text from a server passes through cleanServerMessage
 * before it is stored, and a transport error can be wrapped in a BackupError that keeps both its
 * sentence and the error itself. At the receiving end, describeException turns a caught exception
 * of whatever type back into a string.
 */
#include "library/LibraryError.h"

#include <QList>

const char* LibraryError::what() const noexcept
{
    // The bytes must outlive this call, so the object holds them: the returned pointer is good
    // until the next what() on the same object or its destruction.
    whatCache_ = localizedDescription().toUtf8();
    return whatCache_.constData();
}

URLError::URLError(Code code, const QUrl& failingURL, const QString& detail)
    : code_(code), failingURL_(failingURL), detail_(detail)
{
}

// The raw text is never stored. If cleaning leaves nothing, the message stays empty and the
// description falls back to the code's sentence.
URLError URLError::fromServer(Code code, const QUrl& failingURL, const QString& serverMessage)
{
    URLError error(code, failingURL);
    error.serverMessage_ = cleanServerMessage(serverMessage);
    return error;
}

QString URLError::cleanServerMessage(QStringView text)
{
    // Counted in code points, not UTF-16 units, so the cut can't split a surrogate pair.
    QList<char32_t> kept;
    bool pendingSpace = false;
    for (const char32_t c : text.toUcs4()) {
        if (kept.size() > maximumServerMessageLength)
            break;
        // Tested before the categories below, because tabs and line breaks are control characters
        // too: "a\nb" becomes "a b", not "ab".
        if (QChar::isSpace(c)) {
            // A space is only noted here and written before the next kept character, so leading
            // and trailing whitespace vanishes.
            pendingSpace = !kept.isEmpty();
            continue;
        }
        const QChar::Category category = QChar::category(c);
        // Joiners stay: they hold emoji sequences together.
        const bool joiner = c == 0x200C || c == 0x200D;
        if (category == QChar::Other_Control || category == QChar::Other_Surrogate
            || (category == QChar::Other_Format && !joiner))
            continue;
        if (pendingSpace)
            kept.append(U' ');
        pendingSpace = false;
        kept.append(c);
    }
    // The loop stops at 301 or 302 characters, just enough to show that the text is too long. It
    // is then cut to 299 plus the ellipsis, 300 in all; a text of exactly 300 stays whole.
    if (kept.size() > maximumServerMessageLength) {
        kept.resize(maximumServerMessageLength - 1);
        kept.append(U'\u2026');
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

QString URLError::localizedDescription() const
{
    if (!serverMessage_.isEmpty())
        return serverMessage_;
    QString text;
    switch (code_) {
    case Code::cancelled: text = QStringLiteral("cancelled"); break;
    case Code::badURL: text = QStringLiteral("unsupported URL"); break;
    case Code::timedOut: text = QStringLiteral("The request timed out."); break;
    case Code::unsupportedURL: text = QStringLiteral("unsupported URL"); break;
    case Code::cannotFindHost: text = QStringLiteral("A server with the specified hostname could not be found."); break;
    case Code::cannotConnectToHost: text = QStringLiteral("Could not connect to the server."); break;
    case Code::networkConnectionLost: text = QStringLiteral("The network connection was lost."); break;
    case Code::badServerResponse: text = QStringLiteral("The server returned a bad response."); break;
    case Code::cannotParseResponse: text = QStringLiteral("cannot parse response"); break;
    case Code::unknown: text = QStringLiteral("An unknown error occurred."); break;
    }
    // For example, timedOut with the detail "x" gives "The request timed out. (x)".
    if (!detail_.isEmpty())
        text += QStringLiteral(" (") + detail_ + QLatin1Char(')');
    return text;
}

DomainError::DomainError(const QString& domain, const QString& description, int code)
    : domain_(domain), description_(description), code_(code)
{
}

FileError::FileError(Code code, const QString& path, const QString& detail)
    : code_(code), path_(path), detail_(detail)
{
}

QString FileError::localizedDescription() const
{
    QString text;
    switch (code_) {
    case Code::writeFailed: text = QStringLiteral("The file “%1” could not be written.").arg(path_); break;
    case Code::readFailed: text = QStringLiteral("The file “%1” could not be read.").arg(path_); break;
    case Code::folderCreationFailed: text = QStringLiteral("The folder “%1” could not be created.").arg(path_); break;
    case Code::pathOutsideFolder: text = QStringLiteral("The path “%1” lies outside the library folder.").arg(path_); break;
    case Code::noLibraryFolder: text = QStringLiteral("There is no library folder to write “%1” into.").arg(path_); break;
    }
    // Appended after arg() has run, so a "%1" inside the detail stays as it is.
    if (!detail_.isEmpty())
        text += QLatin1Char(' ') + detail_;
    return text;
}

BackupError::BackupError(Case kind) : kind_(kind) {}

BackupError BackupError::network(const URLError& error)
{
    BackupError e(Case::networkError);
    e.cause_ = error.localizedDescription();
    e.urlError_ = error;
    return e;
}

// The cause shows only in the cases whose sentence ends in a colon, and urlError() stays empty,
// even for networkError.
BackupError BackupError::withCause(Case kind, const QString& causeDescription)
{
    BackupError e(kind);
    e.cause_ = causeDescription;
    return e;
}

QString BackupError::localizedDescription() const
{
    switch (kind_) {
    case Case::fileSaveFailed: return QStringLiteral("Failed to save file: ") + cause_;
    case Case::networkError: return QStringLiteral("Network error: ") + cause_;
    case Case::unknownError: return QStringLiteral("Unknown error: ") + cause_;
    case Case::folderCreationFailed: return QStringLiteral("Failed to create backup folder");
    case Case::invalidBackupFolderURL: return QStringLiteral("Could not determine backup folder URL");
    }
    return {};
}

QString describeException(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        // An exception_ptr doesn't reveal its type, so it is thrown again and sorted by the
        // handlers. LibraryError must come before its base std::exception, or that handler would
        // take it.
        std::rethrow_exception(error);
    } catch (const LibraryError& e) {
        return e.localizedDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
