#pragma once

#include "browsers/PreviewSizeBar.h"
#include "browsers/CatalogueOpener.h"
#include "browsers/StatusFaces.h"
#include "library/ContentCategory.h"
#include "library/ThumbnailItem.h"
#include "library/ThumbnailManager.h"

#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class BackupService;
class CategoryListView;
class CategoryTreeState;
class ContentTreeService;
class DataHelper;
class NotificationCenter;
class PlaceholderView;
class QButtonGroup;
class QPushButton;
class QSlider;
class QSplitter;
class QStackedWidget;
class QToolButton;
class SearchFieldView;
class ThumbnailGridView;

// The graphics panel ("Insert Graphics"): the source selector over the page
// of the source shown, over the bottom bar with help, the preview size and
// Insert.
//
// The Library page is built here: the Graphics catalogue's top-level
// categories (without "_" names and "Basic Shapes") in a tree beside the
// grid of the selected category, narrowed by the search text. The Camera,
// Photos and Computer pages are installed by the owner (`setSourcePage` or
// the environment's factory); until then each is a plain page. Their
// selection fields live here, set by those pages, so Insert follows the
// source shown.
//
// A Library insertion fetches the file when missing (off this thread), and
// the content library posts the insert request; the panel closes once that
// has happened, or stays open with the "Cannot Insert Picture" alert when it
// failed. The other sources post the request themselves and close at once.
class GraphicsPickerView : public QWidget {
    Q_OBJECT
public:
    enum class PickerSegment { graphics, camera, photos, computer };
    enum class LibraryFace { loading, error, selectCategory, noResults, noGraphics, grid };
    // The help book's topic of this window.
    static constexpr QLatin1String helpAnchor{"graphics"};

    static constexpr double minScale = PreviewSizeBar::minScale;
    static constexpr double maxScale = PreviewSizeBar::maxScale;
    static constexpr double scaleStep = PreviewSizeBar::scaleStep;
    static constexpr int minCellSize = 120;

    // A source's page, made for the view that shows it; null: a plain page.
    using SourcePageFactory = std::function<QWidget*(PickerSegment source, GraphicsPickerView& view)>;

    struct Environment {
        NotificationCenter* center = nullptr;
        BackupService* backup = nullptr;
        ContentTreeService* contentTree = nullptr;
        DataHelper* dataHelper = nullptr;
        // Opens an anchor of the help book.
        std::function<void(const QString& anchor)> openHelp;
        ThumbnailManager::Environment thumbnails;
        CatalogueOpener::Environment opening;
        // The alert of a failed insertion (title, text, reason); unset: a
        // window-modal message box over the panel.
        std::function<void(const QString& title, const QString& text, const QString& reason)> alert;
        SourcePageFactory makeSourcePage;
    };

    static QString label(PickerSegment source);

    GraphicsPickerView(Environment environment, std::function<void()> onClose, QWidget* parent = nullptr);
    ~GraphicsPickerView() override;

    // The source shown; a change runs handleSourceChange.
    PickerSegment selectedSegment() const { return m_segment; }
    void setSelectedSegment(PickerSegment source);

    // Replaces the page of a source other than the Library (the view owns it).
    void setSourcePage(PickerSegment source, QWidget* page);
    QWidget* sourcePage(PickerSegment source) const;
    // What Insert does for a source other than the Library, when its page
    // has to settle something first (a click still waiting for its delay);
    // unset: the source's insertion below.
    void setSourceInsertion(PickerSegment source, std::function<void()> insert);

    // The Library's state.
    const QList<ContentCategory>& library() const { return m_library; }
    QList<ContentCategory> filteredLibrary() const;
    bool isLoadingLibrary() const { return m_loading; }
    const std::optional<QString>& loadingError() const { return m_error; }
    const std::optional<ContentCategory>& selectedCategory() const;
    void setSelectedCategory(const std::optional<ContentCategory>& category);
    const std::optional<ContentFile>& selectedFile() const { return m_selectedFile; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    LibraryFace libraryFace() const;
    // The grid's files after the search, in order.
    QList<ContentFile> shownFiles() const;
    // An insertion of the Library is waiting for the content library.
    int pendingInsertions() const { return m_pendingInsertions; }

    // The other sources' selection, set by their pages.
    const std::optional<QUuid>& selectedCapturedPhotoID() const { return m_capturedPhotoID; }
    void setSelectedCapturedPhotoID(const std::optional<QUuid>& id);
    const std::optional<QString>& selectedCapturedPhotoPath() const { return m_capturedPhotoPath; }
    void setSelectedCapturedPhotoPath(const std::optional<QString>& path);
    const std::optional<QString>& selectedPhotoPath() const { return m_photoPath; }
    void setSelectedPhotoPath(const std::optional<QString>& path);
    const std::optional<QString>& selectedComputerPath() const { return m_computerPath; }
    void setSelectedComputerPath(const std::optional<QString>& path);

    // The bottom bar.
    double previewScale() const { return m_scale; }
    void setPreviewScale(double scale);
    void decreasePreviewSize();
    void increasePreviewSize();
    bool canInsert() const;
    void insertSelectedItem();
    void insertLibraryItem();
    void handleLibraryDoubleClick(const ThumbnailItem& item);
    // The other sources' insertions: the request with the file's path, then
    // the panel closes. The camera's takes the photo last clicked when no
    // path is given.
    void insertCapturedPhoto(const std::optional<QString>& path = std::nullopt);
    void insertPhotoFromLibrary();
    void insertComputerFile();
    // Files a source would not take, each with its reason: the "Cannot Insert
    // Picture" alert naming the file (or how many, each reason on its line).
    void refuseFiles(const QStringList& paths, const QStringList& reasons);

    // Loads the Graphics catalogue once the required files are present.
    void loadLibrary();

    // Parts, as the owner and the tests reach them.
    SearchFieldView* searchField() const { return m_search; }
    CategoryListView* categoryList() const { return m_list; }
    CategoryTreeState& treeState() const { return *m_tree; }
    ThumbnailGridView* grid() const { return m_grid; }
    ThumbnailManager& thumbnailManager() const { return *m_manager; }
    QSplitter* splitter() const { return m_splitter; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* cancelButton() const { return m_cancel; }
    QSlider* slider() const { return m_slider; }
    QButtonGroup* sourceButtons() const { return m_sources; }

signals:
    // After the Library's selection and search are cleared for a new source:
    // the other pages drop their listings, and the camera's owner starts or
    // stops its session.
    void sourceChanged(GraphicsPickerView::PickerSegment source);
    // When the camera's session should run: shown with the Camera source, or
    // the Camera chosen (true); Photos or Computer chosen, or the panel
    // closed (false). Choosing the Library leaves it as it is.
    void cameraSessionRequested(bool running);
    void canInsertChanged();
    void previewScaleChanged(double scale);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeLibraryPage();
    QWidget* makeBottomBar();
    void handleSourceChange(PickerSegment source);
    void applyLoadedTree(const QList<ContentCategory>& tree);
    void selectedCategoryChanged();
    void searchTextChanged(const QString& text);
    void rebuildList();
    void updateFace();
    void updateInsert();
    void postInsert(const QString& path);
    void close();
    void orderTabChain();

    Environment m_env;
    std::function<void()> m_onClose;
    std::unique_ptr<ThumbnailManager> m_manager;
    CategoryTreeState* m_tree = nullptr;
    PickerSegment m_segment = PickerSegment::graphics;
    QString m_searchText;
    double m_scale = 1.0;
    QList<ContentCategory> m_library;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<ContentFile> m_selectedFile;
    std::optional<ThumbnailItem> m_doubleClicked;
    int m_pendingInsertions = 0;
    std::optional<QUuid> m_capturedPhotoID;
    std::optional<QString> m_capturedPhotoPath;
    std::optional<QString> m_photoPath;
    std::optional<QString> m_computerPath;
    bool m_lastCanInsert = false;

    QButtonGroup* m_sources = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_bar = nullptr;
    std::array<QWidget*, 4> m_sourcePages{};
    std::array<std::function<void()>, 4> m_sourceInsertions{};
    SearchFieldView* m_search = nullptr;
    QSplitter* m_splitter = nullptr;
    CategoryListView* m_list = nullptr;
    QStackedWidget* m_faces = nullptr;
    ThumbnailGridView* m_grid = nullptr;
    StatusFaces::Pair m_status;
    PlaceholderView* m_selectFace = nullptr;
    PlaceholderView* m_noResultsFace = nullptr;
    PlaceholderView* m_noGraphicsFace = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_insert = nullptr;
};
