#pragma once

#include "browsers/PreviewSizeBar.h"
#include "browsers/CatalogueOpener.h"
#include "browsers/CategorySearch.h"
#include "browsers/StatusFaces.h"
#include "browsers/ThumbnailPreviewHost.h"
#include "library/ContentCategory.h"
#include "library/ThumbnailManager.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class BackupService;
class CategoryListView;
class CategoryTreeState;
class ContentTreeService;
class NotificationCenter;
class PlaceholderView;
class QPushButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class QToolButton;
class SearchFieldView;
class ThumbnailGridView;

// "Choose a Design" and the design creator: one view, set by its catalogue.
// The search row; a splitter with the sidebar ("Categories" over the
// category list) and the content pane ("Preview" over one of five faces:
// the grid, the search placeholder, loading, the error, the empty
// placeholder); the bottom bar with help, the preview size, Cancel and Finish.
//
// The catalogue is loaded once the library holds its required files, applied
// with the remembered category (ancestors expanded) or the first one; a
// search clears the selection and shows the narrowed tree expanded. Finish
// posts one open request for the selected file, then stays disabled for 3 s;
// the grid's cell opens it. Each view owns its thumbnail manager; the grid
// asks it once per change of category.
class DesignBrowserView : public QWidget {
    Q_OBJECT
public:
    // The six ways the design creator differs from the design browser.
    enum class Catalogue { designs, blanks };
    enum class Face { grid, searchPlaceholder, loading, error, emptyPlaceholder };

    static constexpr std::chrono::milliseconds finishingDelay{3000};
    static constexpr double minScale = PreviewSizeBar::minScale;
    static constexpr double maxScale = PreviewSizeBar::maxScale;
    static constexpr double scaleStep = PreviewSizeBar::scaleStep;

    struct Environment {
        NotificationCenter* center = nullptr;
        BackupService* backup = nullptr;
        ContentTreeService* contentTree = nullptr;
        // The remembered category of this kind of view (lives for the run).
        std::optional<QUuid>* storedCategory = nullptr;
        std::function<void(const QString& anchor)> openHelp;
        ThumbnailManager::Environment thumbnails;
        CatalogueOpener::Environment opening;
        // Runs `work` after `delay` while `context` lives (a timer when unset).
        std::function<void(std::chrono::milliseconds, QObject*, std::function<void()>)> schedule;
        // The run's enlarged preview, laid over the view; none without a manager.
        ThumbnailPreviewHost::Environment preview;
        // Fetches the library again after it could not be fetched (the
        // welcome window's Retry); unset: no Retry is offered.
        std::function<void()> retry;
    };

    DesignBrowserView(Catalogue catalogue, Environment environment, std::function<void()> onClose,
                      QWidget* parent = nullptr);
    ~DesignBrowserView() override;

    Catalogue catalogue() const { return m_catalogue; }
    // The help book's topic of each catalogue's window.
    static QString helpAnchor(Catalogue catalogue)
    {
        return catalogue == Catalogue::blanks ? QStringLiteral("scratch") : QStringLiteral("2903");
    }
    ContentType type() const;
    Face face() const;
    // The library's files are missing and not being fetched: the catalogue cannot load.
    bool libraryMissing() const;
    // The status faces, for the tests to read and press.
    const StatusFaces::Pair& statusFaces() const { return m_status; }

    // State, as the owner and the tests read it.
    const QList<ContentCategory>& categories() const { return m_categories; }
    // The categories the sidebar shows now (narrowed while searching).
    const QList<ContentCategory>& shownCategories() const { return m_shown; }
    const std::optional<ContentCategory>& selectedCategory() const;
    const std::optional<ContentFile>& selectedFile() const { return m_selectedFile; }
    const QSet<QUuid>& expandedCategories() const;
    CategoryTreeState& treeState() const { return *m_tree; }
    double previewScale() const { return m_scale; }
    bool isFinishing() const { return m_finishing; }
    bool isLoadingCategories() const { return m_loading; }
    const std::optional<QString>& loadingError() const { return m_error; }

    void setSearchText(const QString& text);
    void setPreviewScale(double scale);
    void zoomIn();
    void zoomOut();
    void finish();

    SearchFieldView* searchField() const { return m_search; }
    CategoryListView* categoryList() const { return m_list; }
    ThumbnailGridView* grid() const { return m_grid; }
    ThumbnailManager& thumbnailManager() const { return *m_manager; }
    QPushButton* finishButton() const { return m_finish; }
    ThumbnailPreviewHost* previewHost() const { return m_previewHost; }
    QSplitter* splitter() const { return m_splitter; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadCategories();
    void applyLoadedTree(const QList<ContentCategory>& roots);
    void expandToCategory(const QUuid& id);
    void selectedCategoryChanged();
    void searchTextChanged(const QString& text);
    void rebuildList();
    void updateFace();
    void updateFinish();
    std::optional<QUuid>& stored() const;

    Catalogue m_catalogue;
    Environment m_env;
    std::function<void()> m_onClose;
    std::unique_ptr<ThumbnailManager> m_manager;
    CategoryTreeState* m_tree = nullptr;
    QList<ContentCategory> m_categories;
    QList<ContentCategory> m_shown;
    CategorySearch::LoweredTexts m_lowered;
    QString m_searchText;
    QString m_lastNonEmptySearchText;
    // The selected category and the expanded ones when the search began.
    struct BeforeSearch {
        std::optional<QUuid> selected;
        QSet<QUuid> expanded;
    };
    std::optional<BeforeSearch> m_beforeSearch;
    // The search's own matches among the shown categories, in order.
    QList<QUuid> m_matched;
    double m_scale = 1.0;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<ContentFile> m_selectedFile;
    bool m_finishing = false;
    bool m_hasInitiallyLoaded = false;

    SearchFieldView* m_search = nullptr;
    QSplitter* m_splitter = nullptr;
    CategoryListView* m_list = nullptr;
    QStackedWidget* m_faces = nullptr;
    ThumbnailGridView* m_grid = nullptr;
    PlaceholderView* m_searchPlaceholder = nullptr;
    PlaceholderView* m_emptyPlaceholder = nullptr;
    StatusFaces::Pair m_status;
    QSlider* m_slider = nullptr;
    QPushButton* m_finish = nullptr;
    ThumbnailPreviewHost* m_previewHost = nullptr;
};
