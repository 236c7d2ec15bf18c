#pragma once

// The fixture the oracles run in: the application root with its real
// options, the sample content's pictures in its library (the basic shapes a
// marked design names), the tool run in the same folders, and documents
// opened, drawn on the canvas and by the page source.

#include "EditSession.h"
#include "EquivalenceSupport.h"
#include "OracleSupport.h"
#include "PrivateAppRoot.h"
#include "QmrfToolRun.h"

#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "editing/EditingServices.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "library/BackupService.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace oracle {

class OracleFixture : public PrivateAppRoot<::testing::Test> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const std::optional<QString> library = BackupService::backupFolderURL();
        ASSERT_TRUE(library && !library->isEmpty());
        ASSERT_TRUE(equivalence::copySampleContent(*library));
        makeRoot();
    }

    void TearDown() override
    {
        documents.clear();
        root.reset();
    }

    QString write(const MarkedTestDesign& design, const QString& name)
    {
        const QString path = home.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(design.bytes());
        return path;
    }

    EditorDocument& open(const QString& path)
    {
        documents.push_back(root->makeDocument(&window));
        EditorDocument& document = *documents.back();
        EXPECT_TRUE(document.open(path)) << qPrintable(path);
        root->editing().panelState().updateKeyWindow(&window);
        document.settle(true);
        return document;
    }

    EditorDocument& open(const MarkedTestDesign& design, const QString& name)
    {
        return open(write(design, name));
    }

    ToolRun tool(const QStringList& args)
    {
        ToolRunOptions options;
        options.environment = [](QProcessEnvironment& env) {
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        };
        return runQmrfTool(home, args, options);
    }

    // The page as the editor's canvas shows it at `dpi`, on white, without
    // the frames of a selection.
    QImage canvasOf(EditorDocument& document, int page, double dpi)
    {
        root->editing().selectionManager().deselectAll();
        CanvasScene scene(document.wrapper(), center, document.pageSource());
        scene.setZoom(dpi / 72.0);
        scene.setSelectedPage(page);
        QString why;
        const QImage image = equivalence::drawnCanvas(scene, document.handler(), &why);
        EXPECT_FALSE(image.isNull()) << qPrintable(why);
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // The page as print, the exports and the thumbnails draw it, on white.
    static QImage drawnOf(EditorDocument& document, int page, double dpi)
    {
        document.settle(true);
        return equivalence::onPaper(document.pages(SiteArtwork::Download::never)(page, dpi))
            .convertToFormat(QImage::Format_RGB32);
    }

    static const QMRFFile& fileOf(EditorDocument& document) { return *document.handler().qmrfFile(); }

    std::vector<std::unique_ptr<EditorDocument>> documents;
};

} // namespace oracle
