#pragma once

#include "browsers/PreviewSizeBar.h"
#include "browsers/CatalogueOpener.h"
#include "browsers/ShapesPicker.h"
#include "browsers/StatusFaces.h"
#include "library/ContentCategory.h"
#include "library/ThumbnailManager.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BackupService;
class ContentTreeService;
class DataHelper;
class NotificationCenter;
class QPushButton;
class QSlider;
class QStackedWidget;
class QThreadPool;
class SearchFieldView;
class ThumbnailGridView;

// The shapes picker and the frames picker: one view, set by its kind. The
// search row; the content area (loading, the error under its symbol, or the
// grid of the kind's category of the Graphics catalogue); the bottom bar with
// help, the preview size, Cancel and Insert.
//
// The category is loaded once the library holds its required files. Insert
// and a double click hand the item, with the path of the category that holds
// it, to the library's insertion off the interface's thread and close the
// window at once; the editor inserts the file when it has arrived. A failed
// insertion is shown as an alert of its own (the window is gone by then).
class ShapesPickerView : public QWidget {
    Q_OBJECT
public:
    enum class Face { loading, error, grid, nothing };

    static constexpr double minScale = PreviewSizeBar::minScale;
    static constexpr double maxScale = PreviewSizeBar::maxScale;
    static constexpr double scaleStep = PreviewSizeBar::scaleStep;

    struct Environment {
        NotificationCenter* center = nullptr;
        BackupService* backup = nullptr;
        ContentTreeService* contentTree = nullptr;
        DataHelper* dataHelper = nullptr;
        // Where insertions start (the global pool when none).
        QThreadPool* workers = nullptr;
        std::function<void(const QString& anchor)> openHelp;
        ThumbnailManager::Environment thumbnails;
        CatalogueOpener::Environment opening;
        // A failed insertion: title, text naming the picture, the reason
        // (the application's alert, without a window, when unset).
        std::function<void(const QString& title, const QString& text, const QString& reason)> alert;
        // Removes the temporary thumbnail files (on a worker when unset).
        std::function<void()> removeTemporaryThumbnails;
    };

    ShapesPickerView(ShapesPicker::Kind kind, Environment environment, std::function<void()> onClose,
                     QWidget* parent = nullptr);
    ~ShapesPickerView() override;

    ShapesPicker::Kind kind() const { return m_kind; }
    // The help book's topic of each kind's window.
    static QString helpAnchor(ShapesPicker::Kind kind)
    {
        return kind == ShapesPicker::Kind::frames ? QStringLiteral("frames") : QStringLiteral("shapes");
    }
    ShapesPicker::SiteType siteType() const { return ShapesPicker::siteType(m_kind); }
    Face face() const;

    const std::optional<ContentCategory>& category() const { return m_category; }
    const std::optional<ContentFile>& selectedFile() const { return m_selectedFile; }
    const std::optional<QString>& errorMessage() const { return m_error; }
    bool isLoading() const { return m_loading; }
    double previewScale() const { return m_scale; }
    const QString& searchText() const { return m_searchText; }

    void setPreviewScale(double scale);
    void increasePreviewSize();
    void decreasePreviewSize();
    // Insert's action: the double-clicked item once, else the selected one.
    void insertShape();
    void handleDoubleClick(const ThumbnailItem& item);
    void loadContent();

    SearchFieldView* searchField() const { return m_search; }
    ThumbnailGridView* grid() const { return m_grid; }
    ThumbnailManager& thumbnailManager() const { return *m_manager; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* cancelButton() const { return m_cancel; }
    QSlider* slider() const { return m_slider; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLoadedCategory(const ContentCategory& category);
    void loadFailed(const QString& reason);
    void searchTextChanged(const QString& text);
    void updateFace();
    void updateInsert();
    void close();

    ShapesPicker::Kind m_kind;
    Environment m_env;
    std::function<void()> m_onClose;
    std::unique_ptr<ThumbnailManager> m_manager;
    QString m_searchText;
    double m_scale = 1.0;
    bool m_loading = true;
    bool m_appeared = false;
    std::optional<QString> m_error;
    std::optional<ContentCategory> m_category;
    std::optional<ContentFile> m_selectedFile;
    std::optional<ThumbnailItem> m_doubleClicked;

    SearchFieldView* m_search = nullptr;
    QStackedWidget* m_faces = nullptr;
    StatusFaces::Pair m_status;
    ThumbnailGridView* m_grid = nullptr;
    QWidget* m_nothing = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_insert = nullptr;
};
