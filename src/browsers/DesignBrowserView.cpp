/*
 * Builds the view that browses one catalogue: a search field, a category list beside a thumbnail
 * grid, and a bar with zoom, Cancel and Finish. Showing it loads the tree into m_categories, which
 * rebuildList() narrows into m_shown and m_matched for the list. Selection and expansion live in
 * m_tree, whose selection signal fills the grid and updates the stored id. A file picked in the
 * grid comes back as m_selectedFile, and finish() posts its id for others to open. Changes of
 * loading, error or selection end in updateFace(), which picks the content page to show.
 */
#include "browsers/DesignBrowserView.h"


#include "browsers/BrowserSymbols.h"
#include "browsers/CatalogueLoading.h"
#include "browsers/CategoryItemView.h"
#include "browsers/CategoryTreeState.h"
#include "browsers/FocusRing.h"
#include "browsers/PlaceholderView.h"
#include "browsers/PreviewSizeBar.h"
#include "browsers/SpinnerView.h"
#include "browsers/SearchFieldView.h"
#include "browsers/StatusFaces.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "editing/NotificationNames.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "platform/NotificationCenter.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace {

QLabel* header(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.95);
    label->setFont(font);
    label->setContentsMargins(12, 8, 12, 0);
    return label;
}

} // namespace

DesignBrowserView::DesignBrowserView(Catalogue catalogue, Environment environment, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), m_catalogue(catalogue), m_env(std::move(environment)), m_onClose(std::move(onClose))
{
    // An environment without a scheduler gets a single-shot timer. The context object matters: Qt
    // drops the pending work when that object is destroyed before the delay has passed.
    if (!m_env.schedule) {
        m_env.schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            QTimer::singleShot(delay, context, std::move(work));
        };
    }
    // The manager and the tree state come before the widgets, because the grid and the category
    // list are handed references to them.
    m_manager = std::make_unique<ThumbnailManager>(m_env.thumbnails);
    m_tree = new CategoryTreeState(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The search row.
    m_search = new SearchFieldView(QStringLiteral("Search"), 250, this);
    outer->addLayout(SearchFieldView::row(m_search));

    // The sidebar and the content pane.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setAccessibleName(QStringLiteral("Categories and Designs"));
    // A hairline between the panes, as a split view draws it.
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgba(0, 0, 0, 40); }"));
    auto* sidebar = new QWidget(m_splitter);
    const bool blanks = catalogue == Catalogue::blanks;
    sidebar->setMinimumWidth(blanks ? 200 : 220);
    sidebar->setMaximumWidth(blanks ? 300 : 320);
    auto* sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(4);
    sideLayout->addWidget(header(QStringLiteral("Categories"), sidebar));
    m_list = new CategoryListView(*m_tree, sidebar);
    sideLayout->addWidget(m_list, 1);

    auto* content = new QWidget(m_splitter);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(4);
    contentLayout->addWidget(header(QStringLiteral("Preview"), content));
    m_faces = new QStackedWidget(content);
    m_grid = new ThumbnailGridView(*m_manager, type(), ThumbnailGridView::SiteType::unknown, *m_env.center,
                                   m_env.opening, m_faces);
    m_grid->setAccessibleName(QStringLiteral("Preview"));
    const QString symbol = blanks ? QStringLiteral("photo.on.rectangle") : QStringLiteral("rectangle.grid.1x2");
    m_searchPlaceholder = new PlaceholderView(QStringLiteral("Select a category"), symbol, m_faces);
    m_emptyPlaceholder = new PlaceholderView(QStringLiteral("Select a category"), symbol, m_faces);

    m_status = StatusFaces::make(m_faces, QStringLiteral("Error loading content"));
    connect(m_status.retry, &QPushButton::clicked, this, [this] {
        // A catalogue that failed is read again; a library that never came is fetched again.
        if (m_error && !libraryMissing())
            loadCategories();
        else if (m_env.retry)
            m_env.retry();
        updateFace();
    });
    // The casts give the list one element type. The order of the pages carries no meaning, since
    // updateFace() chooses them by widget and not by index.
    for (QWidget* face : {static_cast<QWidget*>(m_grid), static_cast<QWidget*>(m_searchPlaceholder), m_status.loading,
                          m_status.error, static_cast<QWidget*>(m_emptyPlaceholder)})
        m_faces->addWidget(face);
    contentLayout->addWidget(m_faces, 1);
    m_grid->makePreviewButton(content);
    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(content);
    // The sidebar keeps the default stretch of 0, so extra width goes to the content pane when the
    // window grows.
    m_splitter->setStretchFactor(1, 1);
    outer->addWidget(m_splitter, 1);

    // The bottom bar.
    const PreviewSizeBar::Controls bar = PreviewSizeBar::bottomBar(
        this,
        [this] {
            if (m_env.openHelp)
                m_env.openHelp(helpAnchor(m_catalogue));
        },
        {QStringLiteral("Grid Size"), QStringLiteral("Preview grid size")}, [this] { zoomOut(); }, [this] { zoomIn(); },
        [this](double scale) { setPreviewScale(scale); });
    m_slider = bar.slider;
    QHBoxLayout* bottom = bar.layout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    bottom->addWidget(cancel);
    m_finish = new QPushButton(QStringLiteral("Finish"), this);
    m_finish->setAccessibleName(blanks ? QStringLiteral("Finish design creation")
                                       : QStringLiteral("Finish design selection"));
    m_finish->setDefault(true);
    connect(m_finish, &QPushButton::clicked, this, &DesignBrowserView::finish);
    bottom->addWidget(m_finish);
    outer->addLayout(bottom);

    // Reactions.
    connect(m_search, &QLineEdit::textChanged, this, &DesignBrowserView::searchTextChanged);
    // Connected only now that the widgets exist, because the handlers reach for the grid, the
    // pages and the Finish button.
    connect(m_tree, &CategoryTreeState::selectedChanged, this, &DesignBrowserView::selectedCategoryChanged);
    connect(m_tree, &CategoryTreeState::expandedChanged, this, [this] {
        // While searching every kept category stays expanded: a collapse is undone.
        if (m_searchText.isEmpty())
            return;
        // rebuildList() sets exactly this set during a search, so its own signal finds no
        // difference here and the chain ends. A click that collapses a row does differ, and the
        // set is put back from the event loop, after the toggle and its other listeners are done.
        const CategorySearch::Filtered filtered = CategorySearch::filteredCategories(m_categories, m_searchText, &m_lowered);
        if (filtered.expanded != m_tree->expanded()) {
            QTimer::singleShot(0, this, [this, expanded = filtered.expanded] { m_tree->setExpanded(expanded); });
        }
    });
    connect(&m_grid->gridModel(), &ThumbnailGridModel::selectedFileChanged, this,
            [this](const std::optional<ContentFile>& file) {
                // This copy is what Finish acts on; it follows the grid's model, including a
                // change to no file.
                m_selectedFile = file;
                updateFinish();
            });
    m_env.center->addObserver(NotificationNames::requestZoomIn, this, [this](const auto&) { zoomIn(); });
    m_env.center->addObserver(NotificationNames::requestZoomOut, this, [this](const auto&) { zoomOut(); });
    if (m_env.backup) {
        connect(m_env.backup, &BackupService::requiredFilesDownloadedChanged, this, [this](bool value) {
            // Files that arrive after the view was shown start the load that was not possible
            // then. A catalogue already listed is not read again. loadCategories() can return
            // without touching the page, hence the separate update below.
            if (value && m_categories.isEmpty())
                loadCategories();
            updateFace();
        });
        connect(m_env.backup, &BackupService::isDownloadingRequiredFilesChanged, this, &DesignBrowserView::updateFace);
        connect(m_env.backup, &BackupService::requiredFilesPresentChanged, this, &DesignBrowserView::updateFace);
        connect(m_env.backup, &BackupService::downloadErrorChanged, this, &DesignBrowserView::updateFace);
    }
    updateFace();
    updateFinish();
    auto* ring = new FocusRing(this);
    // Last, so it lies above every other child.
    if (m_env.preview.manager && m_env.preview.center && m_env.preview.editing)
        m_previewHost = new ThumbnailPreviewHost(m_env.preview, this);
    ring->leaveOut(m_previewHost);
}

// Members are destroyed before the QWidget base deletes its child widgets. Left to that order, the
// grid would still hold its reference after m_manager was gone.
DesignBrowserView::~DesignBrowserView()
{
    // The grid uses the manager: it goes first.
    delete m_grid;
}

ContentType DesignBrowserView::type() const
{
    return m_catalogue == Catalogue::blanks ? ContentType::blanks : ContentType::layouts;
}

const std::optional<ContentCategory>& DesignBrowserView::selectedCategory() const
{
    return m_tree->selected();
}

const QSet<QUuid>& DesignBrowserView::expandedCategories() const
{
    return m_tree->expanded();
}

// Dereferences the environment's pointer without a check, so callers test m_env.storedCategory
// first. The reference is writable: assigning to it changes the id kept outside this view.
std::optional<QUuid>& DesignBrowserView::stored() const
{
    return *m_env.storedCategory;
}

void DesignBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a minimised window being restored.
    // The grid and the tree are still in place then, so nothing is cleared or loaded.
    if (event->spontaneous())
        return;
    // A window shown again starts from an empty grid, not the last category's.
    m_grid->clear();
    // The flag's current value counts as its first publication.
    loadCategories();
    m_env.center->post(NotificationNames::MenuStructureChanged);
}

void DesignBrowserView::keyPressEvent(QKeyEvent* event)
{
    // Return is Finish's (the default action), Escape is Cancel's; the search
    // field, the grid and the slider leave both to the view. A focused button
    // other than Finish is pressed by Return as by Space.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The button's own action runs when another button has the focus; otherwise Return
        // finishes, which does nothing while no file is selected.
        if (!FocusRing::pressFocusedButton(this, m_finish))
            finish();
        return;
    case Qt::Key_Escape:
        if (m_onClose)
            m_onClose();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DesignBrowserView::loadCategories()
{
    // Returning here leaves the loading flag, the error and the list as they were. The signal for
    // downloaded files calls this again while m_categories is still empty.
    if (!CatalogueLoading::canLoad(m_env.backup, m_env.contentTree))
        return;
    m_loading = true;
    m_error.reset();
    updateFace();
    // Both outcomes clear m_loading and update the page. A failure keeps m_categories and the list
    // from an earlier load, and a category still selected can keep the grid in front of the error,
    // as face() tests it first.
    CatalogueLoading::load(
        *m_env.contentTree, type(), this, [this](const QList<ContentCategory>& tree) { applyLoadedTree(tree); },
        [this](const QString& reason) {
            m_error = reason;
            m_loading = false;
            updateFace();
        });
}

// Takes over a freshly read tree. The children of the first root become the top-level categories;
// the root itself is not listed, and no root at all gives an empty catalogue. m_lowered is made
// from the same filtered list before rebuildList() runs, because the search looks its texts up by
// category id and pairs them with the files in order.
void DesignBrowserView::applyLoadedTree(const QList<ContentCategory>& roots)
{
    // What the grid would hold back (system litter, designs known to bend
    // text) is left out here too: a category's count is what the user sees.
    m_categories = CategorySearch::withoutHeldBack(roots.isEmpty() ? QList<ContentCategory>{} : roots.first().children,
                                   m_env.thumbnails.isArcTextDesign);
    m_lowered = CategorySearch::LoweredTexts(m_categories);
    m_loading = false;
    rebuildList();
    std::optional<ContentCategory> restored;
    if (m_env.storedCategory && stored())
        restored = CategorySearch::findCategory(*stored(), m_categories);
    // A stored id that is still in the catalogue wins over the current selection. Otherwise the
    // first category is chosen, but only when nothing is selected, and selecting it also
    // overwrites a stored id that was not found.
    if (restored) {
        expandToCategory(restored->id);
        m_tree->setSelected(restored);
    } else if (!m_categories.isEmpty() && !m_tree->selected()) {
        m_tree->setSelected(m_categories.first());
    }
    // The same category selected again announces nothing, but the grid was
    // emptied when the view came on screen.
    if (const std::optional<ContentCategory>& selected = m_tree->selected())
        m_grid->setCategory(*selected);
    m_hasInitiallyLoaded = true;
    updateFace();
}

// Opens the categories above `id` so that its row can be seen, leaving other expanded ones as they
// are. For a path A, B, C the loop adds A and B but not C. A top-level category has a path of one
// id and needs nothing opened, and an unknown id has no path.
void DesignBrowserView::expandToCategory(const QUuid& id)
{
    const auto path = CategorySearch::pathToCategory(id, m_categories);
    if (!path || path->size() < 2)
        return;
    QSet<QUuid> expanded = m_tree->expanded();
    for (qsizetype i = 0; i + 1 < path->size(); ++i)
        expanded.insert(path->at(i));
    m_tree->setExpanded(expanded);
}

void DesignBrowserView::selectedCategoryChanged()
{
    const std::optional<ContentCategory>& category = m_tree->selected();
    // Selections made by a search are stored as well, and a search that selects nothing clears the
    // stored id. Emptying the search field restores the earlier selection and so passes through
    // here again.
    if (m_env.storedCategory)
        stored() = category ? std::optional<QUuid>(category->id) : std::nullopt;
    // The grid asks its manager once per change of category (now, or when it
    // comes on screen).
    if (category)
        m_grid->setCategory(*category);
    else
        m_grid->clear();
    // The file belonged to the previous category. Dropping it both here and in the grid's model
    // keeps Finish from opening something that is no longer on screen.
    m_selectedFile.reset();
    m_grid->gridModel().setSelectedFile(std::nullopt);
    updateFace();
    updateFinish();
}

void DesignBrowserView::setSearchText(const QString& text)
{
    // Goes through the field so that its textChanged signal does the work, as for typed text.
    // Setting the text it already has emits nothing.
    m_search->setText(text);
}

void DesignBrowserView::searchTextChanged(const QString& text)
{
    // True only on the step from no text to some. Typing "c", "ca", "car" records the state before
    // "c", and the later letters do not overwrite it with the search's own expansion and
    // selection.
    const bool starting = m_searchText.isEmpty() && !text.isEmpty();
    // Set before anything else, because rebuildList() and the expandedChanged handler both read
    // m_searchText.
    m_searchText = text;
    if (!text.isEmpty()) {
        // The browser as it was before the search comes back when it is cleared.
        if (starting) {
            m_beforeSearch = BeforeSearch{m_tree->selected() ? std::optional<QUuid>(m_tree->selected()->id)
                                                             : std::nullopt,
                                          m_tree->expanded()};
        }
        m_lastNonEmptySearchText = text;
        rebuildList();
        // The first match's designs show at once.
        std::optional<ContentCategory> first;
        // Walks the matches in tree order and looks each up in m_shown, so the category found
        // carries its narrowed files. One that matches by name but has no files is passed over:
        // with "Cards" empty and "Birthday Cards" below it holding files, the second is selected.
        // When no match has files, `first` ends empty and the selection is cleared.
        for (const QUuid& id : m_matched) {
            first = CategorySearch::findCategory(id, m_shown);
            if (first && !first->contentFiles.isEmpty())
                break;
            first.reset();
        }
        m_tree->setSelected(first);
    } else {
        m_lastNonEmptySearchText.clear();
        rebuildList();
        if (m_beforeSearch) {
            // The exchange empties the snapshot as it is taken, so it is used once and the next
            // search records a new one. The selected category is looked up in the full
            // m_categories to get all its files back, and becomes none if a reload has removed it.
            const BeforeSearch before = *std::exchange(m_beforeSearch, std::nullopt);
            m_tree->setExpanded(before.expanded);
            m_tree->setSelected(before.selected ? CategorySearch::findCategory(*before.selected, m_categories)
                                                : std::nullopt);
        }
    }
    updateFace();
}

// Derives what the list shows from m_categories and the search text, after a load and after each
// change of the text. Without search words the whole list is shown and m_matched is empty.
void DesignBrowserView::rebuildList()
{
    const CategorySearch::Filtered filtered = CategorySearch::filteredCategories(m_categories, m_searchText, &m_lowered);
    m_shown = filtered.categories;
    m_matched = filtered.matched;
    // The expansion is set before the rows, which read it from m_tree. With no search text it is
    // left alone, since the filter then returns no ids and would collapse the user's open
    // categories.
    if (!m_searchText.isEmpty())
        m_tree->setExpanded(filtered.expanded);
    m_list->setCategories(m_shown);
    // A screen reader hears how many categories the search found, as the
    // search field's description.
    const QString found = m_searchText.trimmed().isEmpty()
                              ? QString()
                              : (m_matched.size() == 1 ? QStringLiteral("1 result")
                                                       : QStringLiteral("%1 results").arg(m_matched.size()));
    // Compared first, so a further letter that leaves the count the same is not announced again.
    if (m_search->accessibleDescription() != found) {
        m_search->setAccessibleDescription(found);
        QAccessibleEvent told(m_search, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&told);
    }
}

// The order of the tests is the priority. A selected category comes before loading and errors, so
// a reload does not hide the grid. The search page needs a loaded catalogue; without one, a search
// still shows loading or the error. In the blanks catalogue, a selected category that holds only
// child categories falls through to the later tests and normally ends at the empty placeholder.
DesignBrowserView::Face DesignBrowserView::face() const
{
    const std::optional<ContentCategory>& category = m_tree->selected();
    // The creator shows a grid only for a category with files of its own.
    if (category && (m_catalogue == Catalogue::designs || !category->contentFiles.isEmpty()))
        return Face::grid;
    if (!m_searchText.isEmpty() && !m_categories.isEmpty())
        return Face::searchPlaceholder;
    if (CatalogueLoading::isBusy(m_loading, m_env.backup))
        return Face::loading;
    if (m_error || libraryMissing())
        return Face::error;
    return Face::emptyPlaceholder;
}

bool DesignBrowserView::libraryMissing() const
{
    // The library's files never came (the content server could not be
    // reached): there is nothing to list until they do.
    return m_categories.isEmpty() && m_env.backup && !m_env.backup->requiredFilesDownloaded()
           && !m_env.backup->isDownloadingRequiredFiles();
}

// Brings the page for the current face() to the front. It can be called after any change, as it
// works from the present state and remembers nothing between calls.
void DesignBrowserView::updateFace()
{
    switch (face()) {
    case Face::grid:
        m_faces->setCurrentWidget(m_grid);
        break;
    case Face::searchPlaceholder:
        // Said as Insert Graphics says it; with matches, their categories wait
        // for a choice.
        m_searchPlaceholder->setText(m_shown.isEmpty() ? QStringLiteral("No results for \"%1\" in any category").arg(m_searchText)
                                                       : QStringLiteral("Select a category"));
        m_searchPlaceholder->setAccessibleName(m_searchPlaceholder->text());
        m_faces->setCurrentWidget(m_searchPlaceholder);
        break;
    case Face::loading:
        StatusFaces::showLoading(m_faces, m_status, m_env.backup, QStringLiteral("Loading categories..."));
        break;
    case Face::error:
        // A failed read shows its own reason. The library text is for the case without one, where
        // the download's error, if there is one, is added after a blank.
        if (m_error || !libraryMissing()) {
            StatusFaces::showError(m_faces, m_status, m_error.value_or(QString()), bool(m_env.retry));
        } else {
            const auto& failure = m_env.backup->downloadError();
            StatusFaces::showError(
                m_faces, m_status,
                QStringLiteral("The design library is not ready: it could not be fetched from the content server.")
                    + (failure ? QLatin1Char(' ') + failure->localizedDescription() : QString()),
                bool(m_env.retry));
        }
        break;
    case Face::emptyPlaceholder:
        m_faces->setCurrentWidget(m_emptyPlaceholder);
        break;
    }
}

void DesignBrowserView::updateFinish()
{
    m_finish->setEnabled(m_selectedFile.has_value() && !m_finishing);
}

// The slider, the zoom buttons and the zoom notifications all come through here, so m_scale, the
// grid and the slider are handled in one place.
void DesignBrowserView::setPreviewScale(double scale)
{
    PreviewSizeBar::applyScale(m_scale, scale, *m_grid, m_slider);
}

void DesignBrowserView::zoomIn()
{
    setPreviewScale(m_scale + scaleStep);
}

void DesignBrowserView::zoomOut()
{
    setPreviewScale(m_scale - scaleStep);
}

void DesignBrowserView::finish()
{
    // Return calls this directly, past the button's disabled state, so both conditions are tested
    // again here.
    if (!m_selectedFile || m_finishing)
        return;
    // Set before the post, so a second press during it or within finishingDelay posts nothing. The
    // view does not close itself here; if it is still open after the delay, Finish becomes
    // available again.
    m_finishing = true;
    updateFinish();
    // The two catalogues post under different names, so observers can tell a blank to create from
    // a finished design to open.
    const QString name = m_catalogue == Catalogue::blanks
                             ? QString(NotificationNames::requestOpenSelectedFileNotification_DesignCreator)
                             : QString(NotificationNames::requestOpenSelectedFileNotification_DesignBrowser);
    m_env.center->post(name, {{QStringLiteral("selectedFileID"), QVariant::fromValue(m_selectedFile->id)}});
    m_env.schedule(finishingDelay, this, [this] {
        if (m_finishing) {
            m_finishing = false;
            updateFinish();
        }
    });
}

#include "moc_DesignBrowserView.cpp"
