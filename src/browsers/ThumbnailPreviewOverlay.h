#pragma once

#include "browsers/PanelPreviewLoader.h"
#include "library/ContentCategory.h"
#include "library/ContentFile.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QSize>
#include <QWidget>

#include <functional>

class EditingContext;
class NotificationCenter;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;

// The enlarged preview of one catalogue design: a 70 % black backdrop and,
// in front, the card with the header ("Open Design", the zoom slider with
// its percentage, "Close preview") over one of four faces: loading, the
// error with "Try Again", the panels, or none found. Every page can be seen:
// a folded card's in three steps, "Front Cover" alone, then "Inside Left" and
// "Inside Right", then "Back"; any other design's one page at a time, "Page 1"
// to the last, through "Previous" and "Next"; a design of one page shows it
// as "Page". Zoomed, the panels are drawn again from the
// design at the zoom shown; "Zoom Out" and "Zoom In" step the zoom.
//
// It opens nothing itself: "Open Design" posts the design browser's open
// request for the file and closes; the cell that shows the file opens it.
// A click on the backdrop or "Close preview" calls onClose. Each overlay
// loads its item once when made (its own loader and private controller).
class ThumbnailPreviewOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Face { loading, error, panels, empty };

    struct Item {
        ContentType type = ContentType::layouts;
        ContentFile contentFile;
        ContentCategory category;
        ThumbnailItem item;
    };

    static constexpr double minZoom = 0.5;
    static constexpr double maxZoom = 2.0;
    // What the "Zoom Out" and "Zoom In" buttons beside the slider step by.
    static constexpr double zoomStep = 0.25;
    static constexpr QSize minimumCard{500, 450};
    static constexpr int cardPadding = 40;

    // One panel tile at `zoom`: 300 × 280 × zoom.
    static QSize tileSize(double zoom);
    // The room between tiles: max(24 − 12 × (zoom − 1), 6).
    static double tileSpacing(double zoom);
    // The zoom's percentage as shown: "100%" at 1.
    static QString zoomText(double zoom);
    // The card's ideal size: min(max(W × f + 100, 600), screen width) by
    // max(H + 200, 500), f 1.2 on a page of one tile (`page` 0) and 2.4 on
    // one of two (the inside pages, `page` 1).
    static QSize idealCardSize(double zoom, int page, int screenWidth);

    // `context` and `center` must outlive the overlay.
    ThumbnailPreviewOverlay(Item item, EditingContext& context, NotificationCenter& center,
                            PanelPreviewLoader::Environment loading, std::function<void()> onClose,
                            QWidget* parent = nullptr);
    ~ThumbnailPreviewOverlay() override;

    PanelPreviewLoader& loader() const { return *m_loader; }
    const Item& item() const { return m_item; }
    Face face() const;
    // Which of the pages shown in turn is shown, from 0.
    int page() const { return m_page; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void setPage(int page);
    // The card's rectangle in the overlay.
    QRect cardGeometry() const;
    // The captions of the tiles shown now, in order.
    QStringList shownCaptions() const;

    QPushButton* openButton() const { return m_open; }
    QToolButton* closeButton() const { return m_close; }
    QSlider* zoomSlider() const { return m_slider; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    QPushButton* coverButton() const { return m_cover; }
    QPushButton* insideButton() const { return m_inside; }
    QLabel* pageLabel() const { return m_pageLabel; }
    QLabel* errorLabel() const { return m_errorText; }
    QLabel* progressLabel() const { return m_progressText; }
    QWidget* panelRow() const { return m_row; }
    QScrollArea* stage() const { return m_stage; }

    // "Open Design": the open request for the file, then close.
    void openDesign();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One step of the preview: its name, its tiles (panel and caption), and
    // the names of the buttons that lead to it from after and before.
    struct Page {
        QString title;
        QList<QPair<int, QString>> tiles;
        QString backName;
        QString onName;
    };
    QList<Page> previewPages() const;

    void buildHeader(QWidget* card);
    void buildFaces(QWidget* card);
    void refresh();
    void rebuildPanels();
    void placeCard();
    // Asks the loader for the panels drawn at the zoom shown.
    void redraw();

    Item m_item;
    NotificationCenter& m_center;
    std::function<void()> m_onClose;
    PanelPreviewLoader* m_loader = nullptr;
    int m_page = 0;
    double m_zoom = 1.0;

    QWidget* m_card = nullptr;
    QPushButton* m_open = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_close = nullptr;
    QStackedWidget* m_faces = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QScrollArea* m_stage = nullptr;
    QWidget* m_row = nullptr;
    QPushButton* m_cover = nullptr;
    QWidget* m_coverSpacer = nullptr;
    QPushButton* m_inside = nullptr;
    QWidget* m_insideSpacer = nullptr;
    QLabel* m_pageLabel = nullptr;
};
