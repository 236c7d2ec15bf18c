#include "platform/DiagnosticLog.h"

#include "platform/WriteAll.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(diagnosticsCategory, "quillory.diagnostics")

namespace {

// Off unless a rule names them: "quillory.diagnostics" alone decides by default.
Q_LOGGING_CATEGORY(platformLines, "quillory.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(documentLines, "quillory.document", QtWarningMsg)
Q_LOGGING_CATEGORY(libraryLines, "quillory.library", QtWarningMsg)
Q_LOGGING_CATEGORY(editingLines, "quillory.editing", QtWarningMsg)
Q_LOGGING_CATEGORY(textLines, "quillory.text", QtWarningMsg)
Q_LOGGING_CATEGORY(artworkLines, "quillory.artwork", QtWarningMsg)
Q_LOGGING_CATEGORY(calendarLines, "quillory.calendar", QtWarningMsg)
Q_LOGGING_CATEGORY(canvasLines, "quillory.canvas", QtWarningMsg)
Q_LOGGING_CATEGORY(printingLines, "quillory.printing", QtWarningMsg)
Q_LOGGING_CATEGORY(exportLines, "quillory.export", QtWarningMsg)
Q_LOGGING_CATEGORY(editorLines, "quillory.editor", QtWarningMsg)
Q_LOGGING_CATEGORY(appLines, "quillory.app", QtWarningMsg)
Q_LOGGING_CATEGORY(browsersLines, "quillory.browsers", QtWarningMsg)
Q_LOGGING_CATEGORY(warningLines, "quillory.warnings", QtWarningMsg)

struct Folder {
    const char* name;
    const QLoggingCategory& (*category)();
};

constexpr Folder folderTable[] = {
    {"platform", platformLines}, {"document", documentLines}, {"library", libraryLines},
    {"editing", editingLines},   {"text", textLines},         {"artwork", artworkLines},
    {"calendar", calendarLines}, {"canvas", canvasLines},     {"printing", printingLines},
    {"export", exportLines},     {"editor", editorLines},     {"app", appLines},
    {"browsers", browsersLines},
};

void writeWhole(const QByteArray& bytes)
{
    // One write(2) per line keeps lines whole when several threads log at
    // once; stdio buffers would interleave with other writers of the process.
    // A failing standard output has nowhere to be reported.
    (void)writeAll(STDOUT_FILENO, bytes.constData(), bytes.size());
}

} // namespace

namespace DiagnosticLog {

const QLoggingCategory* folderCategory(const char* sourceFile)
{
    if (!sourceFile)
        return nullptr;
    // The last "src/" of the path is the project's: a checkout may itself lie
    // below a folder of that name.
    const char* rest = nullptr;
    for (const char* at = std::strstr(sourceFile, "/src/"); at; at = std::strstr(at + 1, "/src/"))
        rest = at + 5;
    if (!rest && std::strncmp(sourceFile, "src/", 4) == 0)
        rest = sourceFile + 4;
    if (!rest)
        return nullptr;
    const char* slash = std::strchr(rest, '/');
    if (!slash)
        return &appLines(); // main.cpp
    const size_t length = size_t(slash - rest);
    for (const Folder& folder : folderTable) {
        if (std::strlen(folder.name) == length && std::strncmp(folder.name, rest, length) == 0)
            return &folder.category();
    }
    return nullptr;
}

QStringList folders()
{
    QStringList names;
    for (const Folder& folder : folderTable)
        names.append(QLatin1String(folder.name));
    return names;
}

bool enabledFor(const char* sourceFile)
{
    if (diagnosticsCategory().isInfoEnabled())
        return true;
    const QLoggingCategory* category = folderCategory(sourceFile);
    return category && category->isInfoEnabled();
}

bool enabled(const char* sourceFile)
{
    return enabledFor(sourceFile);
}

void line(const QString& text, const char* sourceFile)
{
    if (!enabledFor(sourceFile))
        return;
    writeWhole(text.toUtf8() + '\n');
}

void line(const char* utf8Line, const char* sourceFile)
{
    if (!enabledFor(sourceFile))
        return;
    writeWhole(QByteArray(utf8Line) + '\n');
}

void warning(const QString& text)
{
    if (!warningLines().isWarningEnabled())
        return;
    QString program;
    if (QCoreApplication::instance())
        program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (program.isEmpty())
        program = QStringLiteral("tallowby-quillory");
    const QByteArray bytes = (program + QStringLiteral(": ") + text).toUtf8() + '\n';
    (void)writeAll(STDERR_FILENO, bytes.constData(), bytes.size());
}

namespace {

QtMessageHandler qtHandler = nullptr;

// Lines Qt writes on its own that tell the user nothing to act on: a help
// page's link with no browser installed (the help says where to read
// instead), and the accessibility layer reading a file dialog's list while
// it changes.
void leaveOutQtNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isQtNoise(message))
        return;
    if (qtHandler)
        qtHandler(type, context, message);
}

} // namespace

bool isQtNoise(const QString& message)
{
    return message.startsWith(QLatin1String("Unable to detect a web browser"))
           || message.startsWith(QLatin1String("QAccessibleTable::child: Invalid index"));
}

void silenceByDefault()
{
    // Rules set here rank below QT_LOGGING_RULES and the configuration files,
    // so a user can still ask for the lines. The folders' categories are off
    // already.
    QLoggingCategory::setFilterRules(QStringLiteral("quillory.diagnostics.info=false"));
    if (!qtHandler)
        qtHandler = qInstallMessageHandler(leaveOutQtNoise);
}

} // namespace DiagnosticLog
