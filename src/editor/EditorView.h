#pragma once

#include "editor/EditorPages.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class EditorDocument;
class EditorMainContentView;
class NotificationCenter;
class QLabel;
class QMRFFileHandler;
class QScrollArea;
class QVBoxLayout;
class SettingsStore;
class ThumbnailView;

// The content of an editor window: the "Pages" list beside the page canvas
// of the selected page. It owns the page selection and the zoom and the
// operations on them; EditorEventHandlers.cpp connects them to the
// application's requests and the document's events.
class EditorView : public QWidget {
    Q_OBJECT
public:
    // Everything passed in must outlive the view. `closeBrowsers` closes the
    // design browser and creator once the view has appeared (empty: nothing).
    EditorView(EditorDocument& document, NotificationCenter& center, SettingsStore& settings,
               std::function<void()> closeBrowsers, const QString& designName, std::optional<QDate> calendarStartDate,
               QWidget* parent = nullptr);
    ~EditorView() override;

    static constexpr int pagesPaneWidth = 150;

    int selectedPage() const { return m_selectedPage; }
    double zoom() const { return m_zoom; }
    QSizeF physicalCanvasSize() const { return m_physicalCanvasSize; }
    QSizeF scrollViewSize() const { return m_scrollViewSize; }
    const QString& designName() const { return m_designName; }
    // Save As wrote the design under a new name.
    void setDesignName(const QString& name) { m_designName = name; }
    std::optional<QDate> calendarStartDate() const { return m_calendarStartDate; }
    void setCalendarStartDate(std::optional<QDate> date) { m_calendarStartDate = date; }

    // The zoom as the picker, the slider and the fit set it: any value.
    void setZoom(double zoom);
    // The visible size of the canvas (written by the canvas pane).
    void setScrollViewSize(QSizeF size);

    // --- Operations -----------------------------------------------------------
    void calculatePhysicalCanvasSize();
    // Publishes the page position to the menus while this is the key editor.
    void updateMenuPageState();
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void goToNextPanel();
    void goToPreviousPanel();
    // Gives the canvas the shown page's name, which a screen reader hears.
    void nameShownPage();
    EditorPages::Indices getPanelAndSiteIndices(int index) const;
    double aspectRatio(int panelIndex) const;
    QString pageStatsText() const;
    // The name of the page at `index` of the page list, as the document is now.
    QString pageTitle(int index) const;
    void selectPage(int index);
    // Draws the selected page again (off the main thread) and stores it as
    // its thumbnail.
    void updateCurrentPageThumbnail();
    // Inserts an image file as a new site of the selected page; a missing
    // file or one that is no image is reported ("Cannot Insert Picture").
    // `kind`, when given, is the kind of site the sender asked for;
    // `pivot`, where the picture's centre goes (layout units from the
    // page's centre), the page's centre when none.
    void handleImageInsertion(const QString& filePath,
                              std::optional<QMRFFile::GreetingCard::Panel::Site::SiteType> kind = std::nullopt,
                              std::optional<QPointF> pivot = std::nullopt);

    // The "measurements" setting, "Inches" when absent.
    QString measurements() const;
    // Reads the setting again, changes made outside the program included,
    // and hands a new value to the rulers, guides and read-outs.
    void refreshMeasurements();

    EditorMainContentView& mainContent() const { return *m_content; }
    // The page tiles, in list order.
    const QList<ThumbnailView*>& pageTiles() const { return m_tiles; }

signals:
    void zoomChanged(double zoom);
    void selectedPageChanged(int page);
    void physicalCanvasSizeChanged(QSizeF size);
    // An image insertion failed; the window shows it.
    void imageInsertionFailed(const QString& filePath, const QString& reason);
    // An inserted picture of which the user should know what was taken: one
    // page of a PDF of several.
    void imageInsertedWithNote(const QString& filePath, const QString& note);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // EditorEventHandlers.cpp
    void installEventHandlers();
    void appear();
    // Once the window has laid the view out: the page of the open document
    // measured and fitted into the visible area.
    void fitOpenedDocumentLater();

    void setSelectedPage(int page);
    void announceZoom();
    void rebuildPageList();
    void refreshTileImages();
    const QMRFFile* document() const;

    EditorDocument& m_document;
    QMRFFileHandler& m_handler;
    NotificationCenter& m_center;
    SettingsStore& m_settings;
    int m_settingsObserver = -1;
    std::function<void()> m_closeBrowsers;
    QString m_designName;
    std::optional<QDate> m_calendarStartDate;

    int m_selectedPage = 0;
    double m_zoom = 1.0;
    QSizeF m_physicalCanvasSize{0, 0};
    QSizeF m_scrollViewSize{0, 0};
    bool m_appeared = false;
    bool m_wasKeyEditor = false;
    // Each thumbnail render gets a number; only the latest is stored.
    quint64 m_thumbnailGeneration = 0;

    QWidget* m_pagesPane;
    QVBoxLayout* m_tilesLayout;
    QList<ThumbnailView*> m_tiles;
    EditorMainContentView* m_content;
};
