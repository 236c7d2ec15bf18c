#pragma once

#include "document/QMRFFile.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/QMRFFileHandler.h"
#include "editing/PanelStateManager.h"
#include "editor/EditorDocument.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testcanvas {

// The names of an undo stack's steps, oldest first.
inline QStringList stepTexts(const QUndoStack& stack)
{
    QStringList texts;
    for (int i = 0; i < stack.count(); ++i)
        texts << stack.text(i);
    return texts;
}

// A test with a document written to a file and opened through the document
// object of an editor window, whose window is the key window.
class OpenedDocumentTest : public ::testing::Test {
protected:
    // Announcements go out at once; `options` may name where pictures come from.
    void openDocument(const QMRFFile& document, EditingServices::Options options = {})
    {
        ASSERT_TRUE(folder.isValid());
        options.notificationDelay = std::chrono::milliseconds(0);
        // The document's window is the key window, as the window a user edits in.
        options.panelEnvironment.keyWindow = [this] { return &window; };
        makeEditorDocument(options);
        ASSERT_TRUE(editorDocument->open(written(document)));
        wrapper = editorDocument->wrapper();
        services->panelState().updateKeyWindow(&window);
    }

    // A new document object of the window, over services with `options`.
    void makeEditorDocument(const EditingServices::Options& options)
    {
        wrapper.reset();
        handler = nullptr;
        editorDocument.reset();
        services = std::make_unique<EditingServices>(center, options);
        editorDocument = std::make_unique<EditorDocument>(*services, nullptr, &window);
        handler = &editorDocument->handler();
    }

    // Writes `document` into the test's folder; gives its path.
    QString written(const QMRFFile& document)
    {
        const QString path = folder.filePath("doc.qmrf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*document.serialize()) > 0) << qPrintable(path);
        return path;
    }

    // The document's page source: its stacking order and calendar.
    DocumentPageSource& pages() { return editorDocument->pageSource(); }

    // Runs the event loop until the controller's queued work (and whatever
    // `busy` names) is done and at least `ms` milliseconds have passed.
    void settleUntil(const std::function<bool()>& busy, int ms = 0)
    {
        const QDeadlineTimer least(ms);
        const QDeadlineTimer deadline(10000);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while (((handler && handler->hasDeferredWork()) || (busy && busy()) || !least.hasExpired())
                 && !deadline.hasExpired());
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    NotificationCenter center;
    QWindow window;
    std::unique_ptr<EditingServices> services;
    std::unique_ptr<EditorDocument> editorDocument;
    QMRFFileHandler* handler = nullptr;
    std::shared_ptr<EditorWrapper> wrapper;
};

} // namespace testcanvas
