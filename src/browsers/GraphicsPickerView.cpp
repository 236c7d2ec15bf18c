/*
 * Builds a picker that offers pictures from four sources, one page each, above a shared bar with
 * Insert and Cancel. A source button leads through its group to setSelectedSegment, which swaps
 * the page and clears the Library's search and selection. In the Library, the loaded tree, the
 * search text and the selected category decide what the list, the grid and libraryFace show. An
 * insertion goes to the content library or out as a notification, and close then runs the owner's
 * callback. State has to be set before updateFace or updateInsert is called, since both read it
 * afresh.
 */
#include "browsers/GraphicsPickerView.h"

#include "browsers/CategorySearch.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/CatalogueLoading.h"
#include "browsers/CategoryItemView.h"
#include "browsers/CategoryTreeState.h"
#include "browsers/FocusRing.h"
#include "browsers/GraphicsPickerLibrary.h"
#include "browsers/PlaceholderView.h"
#include "browsers/PreviewSizeBar.h"
#include "browsers/SearchFieldView.h"
#include "browsers/StatusFaces.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "editor/EditorAlerts.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Segment = GraphicsPickerView::PickerSegment;
// The order here is the order of the buttons in the row. The enum values also serve as button ids
// and as indices into the arrays of pages and insertions.
constexpr Segment allSources[] = {Segment::graphics, Segment::camera, Segment::photos, Segment::computer};
// Marks the source buttons, so that sourceSegmentAccessible leaves the application's other tool
// buttons to Qt.
constexpr const char* sourceSegmentProperty = "quilloryPickerSource";

// A source is one segment of a row of which one is pressed: a screen reader
// hears a button, pressed (checked) while its source is shown, not the check
// box Qt makes of a checkable tool button. "Press" and "Toggle" both choose it.
class SourceSegmentAccessible : public QAccessibleWidget {
public:
    explicit SourceSegmentAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // The cast holds because sourceSegmentAccessible creates this interface for tool buttons
    // alone, and QToolButton derives from QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        // Checked and pressed are both reported from the one checked state, so they cannot
        // disagree.
        state.checked = button()->isChecked();
        state.pressed = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // Pressed already, it stays: one source is always shown.
        if (name == pressAction() || name == toggleAction()) {
            // Checking the button makes its group emit idToggled, which leads to
            // setSelectedSegment just as a mouse click does.
            if (button()->isEnabled() && !button()->isChecked())
                button()->setChecked(true);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt asks an installed factory about objects of many classes. A null result means "not mine" and
// lets Qt go on to its other factories and its own interfaces.
QAccessibleInterface* sourceSegmentAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String("QToolButton") || !object || !object->property(sourceSegmentProperty).toBool())
        return nullptr;
    return new SourceSegmentAccessible(static_cast<QAbstractButton*>(object));
}

} // namespace

QString GraphicsPickerView::label(PickerSegment source)
{
    switch (source) {
    case PickerSegment::graphics:
        return QStringLiteral("Insert Graphics");
    case PickerSegment::camera:
        return QStringLiteral("Camera");
    case PickerSegment::photos:
        return QStringLiteral("Photos");
    case PickerSegment::computer:
        return QStringLiteral("Computer");
    }
    // Reached only by a value outside the enum, since each named source returns above.
    return {};
}

GraphicsPickerView::GraphicsPickerView(Environment environment, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment)), m_onClose(std::move(onClose))
{
    // After this `m_env.alert` can be called without a test, as insertLibraryItem and refuseFiles
    // do. window() is asked at each alert, so the message belongs to the window the picker is in
    // at that moment.
    if (!m_env.alert) {
        m_env.alert = [this](const QString& title, const QString& text, const QString& reason) {
            EditorAlerts::show(window(), title, text, reason);
        };
    }
    // The manager and the tree come before the pages, because makeLibraryPage hands references to
    // both to the grid and the list.
    m_manager = std::make_unique<ThumbnailManager>(m_env.thumbnails);
    m_tree = new CategoryTreeState(this);
    setMinimumSize(400, 300);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The source selector: four exclusive buttons in one segmented row.
    auto* selector = new QFrame(this);
    selector->setAccessibleName(QStringLiteral("Content Source"));
    const QString selectorHelp =
        QStringLiteral("Choose the source for graphics: Library, Camera, Photos, or Computer Files");
    selector->setToolTip(selectorHelp);
    selector->setAccessibleDescription(selectorHelp);
    auto* selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(12, 12, 12, 12);
    selectorLayout->setSpacing(0);
    selectorLayout->addStretch(1);
    m_sources = new QButtonGroup(this);
    m_sources->setExclusive(true);
    // A function-local static runs its initializer once, so a second picker does not install the
    // factory again.
    static const bool segmentsAccessible = [] {
        QAccessible::installFactory(sourceSegmentAccessible);
        return true;
    }();
    Q_UNUSED(segmentsAccessible);
    for (Segment source : allSources) {
        auto* button = new QToolButton(selector);
        button->setProperty(sourceSegmentProperty, true);
        button->setText(label(source));
        button->setAccessibleName(label(source));
        button->setCheckable(true);
        // The starting button is checked before the group's signal is connected, so this first
        // check does not run a source change on a half-built picker.
        button->setChecked(source == m_segment);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(72);
        // The id is the enum value, which the toggle handler casts back to a source.
        m_sources->addButton(button, int(source));
        selectorLayout->addWidget(button);
    }
    selectorLayout->addStretch(1);
    outer->addWidget(selector);
    // On the toggle, not the click: a screen reader's "Toggle" checks the
    // button without clicking it.
    connect(m_sources, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // One change of source toggles two buttons, the old one off and the new one on; only the
        // second names the source to show.
        if (checked)
            setSelectedSegment(static_cast<PickerSegment>(id));
    });

    // The bar first: a source page's factory may already set a selection.
    QWidget* bar = makeBottomBar();
    // The pages of the sources.
    m_pages = new QStackedWidget(this);
    m_sourcePages[int(Segment::graphics)] = makeLibraryPage();
    m_pages->addWidget(m_sourcePages[int(Segment::graphics)]);
    for (Segment source : {Segment::camera, Segment::photos, Segment::computer}) {
        // The factory receives this picker while its constructor is still running: the bar and the
        // Library page exist, but the signals connected further down do not reach it yet. A null
        // page is allowed and becomes a placeholder.
        QWidget* page = m_env.makeSourcePage ? m_env.makeSourcePage(source, *this) : nullptr;
        if (!page)
            page = new PlaceholderView(label(source), QStringLiteral("photo.on.rectangle"), m_pages);
        m_sourcePages[int(source)] = page;
        m_pages->addWidget(page);
    }
    outer->addWidget(m_pages, 1);
    outer->addWidget(bar);
    m_bar = bar;
    // Needs the bar and the four pages in place, because it collects the tab stops from them.
    orderTabChain();
    new FocusRing(this);

    // Reactions.
    connect(m_search, &QLineEdit::textChanged, this, &GraphicsPickerView::searchTextChanged);
    connect(m_tree, &CategoryTreeState::selectedChanged, this, &GraphicsPickerView::selectedCategoryChanged);
    // The grid's model owns the selection; `m_selectedFile` is a copy that canInsert and
    // insertLibraryItem read, so Insert has to be refreshed with it.
    connect(&m_grid->gridModel(), &ThumbnailGridModel::selectedFileChanged, this,
            [this](const std::optional<ContentFile>& file) {
                m_selectedFile = file;
                updateInsert();
            });
    m_grid->gridModel().setDoubleClickHandler([this](const ThumbnailItem& item) { handleLibraryDoubleClick(item); });
    // The faces that depend on the manager's cells follow them.
    connect(m_manager.get(), &ThumbnailManager::thumbnailsReset, this, &GraphicsPickerView::updateFace);
    connect(m_manager.get(), &ThumbnailManager::batchApplied, this, &GraphicsPickerView::updateFace);
    // The backup service is optional. With one, its progress can change the face at any time, so
    // its signals lead to updateFace.
    if (m_env.backup) {
        connect(m_env.backup, &BackupService::requiredFilesDownloadedChanged, this, [this](bool present) {
            // A Library shown empty loads as soon as the files arrive; another
            // source shown loads it when the Library is chosen.
            if (present && m_library.isEmpty() && m_segment == PickerSegment::graphics)
                loadLibrary();
            updateFace();
        });
        connect(m_env.backup, &BackupService::isDownloadingRequiredFilesChanged, this, &GraphicsPickerView::updateFace);
        connect(m_env.backup, &BackupService::requiredFilesPresentChanged, this, &GraphicsPickerView::updateFace);
    }
    // No signal has announced the starting state, so the face and the Insert button are set once
    // by hand.
    updateFace();
    updateInsert();
}

// Members are destroyed before the QWidget base deletes its child widgets. Left to that order, the
// grid would outlive the manager it holds a reference to.
GraphicsPickerView::~GraphicsPickerView()
{
    // The grid uses the manager: it goes first.
    delete m_grid;
}

// Fills in the search field, list, grid and face members that the constructor connects afterwards,
// so it has to run before those connections.
QWidget* GraphicsPickerView::makeLibraryPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_search = new SearchFieldView(QStringLiteral("Search Graphics"), 250, page);
    layout->addLayout(SearchFieldView::row(m_search, QMargins(12, 0, 12, 12)));

    auto* ruleTop = new QFrame(page);
    ruleTop->setFixedHeight(1);
    // Alpha 51 of 255 is one fifth, so the rule tints whatever background lies behind it.
    ruleTop->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 51);"));
    layout->addWidget(ruleTop);

    m_splitter = new QSplitter(Qt::Horizontal, page);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setAccessibleName(QStringLiteral("Categories and Graphics"));
    m_list = new CategoryListView(*m_tree, m_splitter);
    m_list->setAccessibleName(QStringLiteral("Categories"));
    m_list->setMinimumWidth(100);
    m_list->setMaximumWidth(200);

    m_faces = new QStackedWidget(m_splitter);
    // The notification center is dereferenced here without a test, so the environment must supply
    // one before the picker is built.
    m_grid = new ThumbnailGridView(*m_manager, ContentType::graphics, ThumbnailGridView::SiteType::graphic,
                                   *m_env.center, m_env.opening, m_faces);
    m_grid->setAccessibleName(QStringLiteral("Graphics"));
    m_grid->setGridScale(m_scale);

    m_status = StatusFaces::make(m_faces, QStringLiteral("Error loading content"));
    m_selectFace = new PlaceholderView(QStringLiteral("Select a category"), QStringLiteral("rectangle.grid.1x2"), m_faces);
    // Starts without a text: updateFace writes the search text, and the category where it applies,
    // each time before showing it.
    m_noResultsFace = new PlaceholderView(QString(), QStringLiteral("magnifyingglass"), m_faces);
    m_noGraphicsFace =
        new PlaceholderView(QStringLiteral("No graphics in this category"), QStringLiteral("photo.on.rectangle"), m_faces);
    // The casts give the list a single element type; without them the compiler could not deduce
    // one from the different widget classes.
    for (QWidget* face : {static_cast<QWidget*>(m_grid), m_status.loading, m_status.error,
                          static_cast<QWidget*>(m_selectFace), static_cast<QWidget*>(m_noResultsFace),
                          static_cast<QWidget*>(m_noGraphicsFace)})
        m_faces->addWidget(face);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_faces);
    // Index 1 is the stack of faces, so extra width goes to the pictures while the list stays
    // between 100 and 200 wide.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({130, 400});
    layout->addWidget(m_splitter, 1);

    auto* ruleBottom = new QFrame(page);
    ruleBottom->setFixedHeight(1);
    ruleBottom->setStyleSheet(ruleTop->styleSheet());
    layout->addWidget(ruleBottom);
    return page;
}

// The bar is a child of the picker from the start, but the constructor adds it to the layout only
// after the pages, which puts it at the bottom.
QWidget* GraphicsPickerView::makeBottomBar()
{
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    // The panel is a narrow third of the screen: help and the size controls
    // take one row and the buttons the next, so at the panel's least width
    // no control is squeezed under another or its caption cut.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(PreviewSizeBar::helpButton(bar, [this] {
        if (m_env.openHelp)
            m_env.openHelp(QLatin1String(helpAnchor));
    }));
    top->addStretch(1);
    // The two step buttons and the slider end in setPreviewScale, so the grid, the slider and the
    // signal are handled in one place.
    const PreviewSizeBar::Controls sizes = PreviewSizeBar::sizeControls(
        bar, {QStringLiteral("Preview Size"), QStringLiteral("Preview item size")}, [this] { decreasePreviewSize(); },
        [this] { increasePreviewSize(); }, [this](double scale) { setPreviewScale(scale); });
    // Kept so that setPreviewScale can pass the slider on when the scale changes by a button or
    // from code.
    m_slider = sizes.slider;
    // Its right edge in line with the buttons'.
    sizes.layout->setContentsMargins(0, 0, 0, 0);
    top->addLayout(sizes.layout);
    rows->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &GraphicsPickerView::close);
    bottom->addWidget(m_cancel);
    m_insert = new QPushButton(QStringLiteral("Insert"), bar);
    m_insert->setAccessibleName(QStringLiteral("Insert selected file"));
    m_insert->setToolTip(QStringLiteral("Insert the selected file onto the canvas"));
    // Qt lets Return press a default button only inside a QDialog. This is a plain widget, so
    // keyPressEvent answers Return itself.
    m_insert->setDefault(true);
    connect(m_insert, &QPushButton::clicked, this, &GraphicsPickerView::insertSelectedItem);
    bottom->addWidget(m_insert);
    rows->addLayout(bottom);
    return bar;
}

// Takes over `page` and deletes the page it replaces, so pointers to the old one are dead
// afterwards. The Library's page is refused because `m_search`, `m_grid` and other members point
// into it.
void GraphicsPickerView::setSourcePage(PickerSegment source, QWidget* page)
{
    if (source == PickerSegment::graphics || !page)
        return;
    QWidget* old = m_sourcePages[int(source)];
    // Has to be read before the removal, since a stacked widget moves on to another page when its
    // current one is taken out.
    const bool current = m_pages->currentWidget() == old;
    // The new page goes in at the old one's index and keeps that place once the old one is
    // removed. removeWidget does not delete the widget, hence the explicit delete.
    m_pages->insertWidget(m_pages->indexOf(old), page);
    m_pages->removeWidget(old);
    delete old;
    m_sourcePages[int(source)] = page;
    if (current)
        m_pages->setCurrentWidget(page);
    // The old page's tab stops went with it, and the new page's stand at the end of the chain
    // until it is ordered again.
    orderTabChain();
}

void GraphicsPickerView::orderTabChain()
{
    // The bar is made before the pages, and a page installed later joins the
    // chain at its end: Tab goes from the sources through the page shown to
    // the bar, top to bottom.
    QList<QWidget*> order;
    for (QAbstractButton* button : m_sources->buttons())
        order << button;
    order << m_search << m_list << m_grid;
    // The pages not shown are chained too. Tab passes over hidden widgets, so a change of source
    // needs no new order.
    for (Segment source : {Segment::camera, Segment::photos, Segment::computer})
        order << FocusRing::tabStops(m_sourcePages[int(source)]);
    order << FocusRing::tabStops(m_bar);
    FocusRing::chainTabOrder(order);
}

QWidget* GraphicsPickerView::sourcePage(PickerSegment source) const
{
    return m_sourcePages[int(source)];
}

// An insertion set here replaces the built-in one for that source, and an empty function brings
// the built-in one back. The Library is refused, so it keeps going through insertLibraryItem.
void GraphicsPickerView::setSourceInsertion(PickerSegment source, std::function<void()> insert)
{
    if (source != PickerSegment::graphics)
        m_sourceInsertions[int(source)] = std::move(insert);
}

void GraphicsPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. They must not move the focus or load again.
    if (event->spontaneous())
        return;
    // The keyboard starts on the search of the page shown, as in the other pickers.
    if (m_segment == PickerSegment::graphics)
        m_search->setFocus(Qt::ActiveWindowFocusReason);
    // Each such show asks for the tree again, even with a filled library, whereas a change of
    // source loads only an empty one.
    if (m_segment == PickerSegment::graphics)
        loadLibrary();
    else if (m_segment == PickerSegment::camera)
        emit cameraSessionRequested(true);
    updateFace();
}

void GraphicsPickerView::hideEvent(QHideEvent* event)
{
    // The request to end the camera session goes out whichever source is shown, so a receiver must
    // accept it without a session running.
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        emit cameraSessionRequested(false);
}

void GraphicsPickerView::keyPressEvent(QKeyEvent* event)
{
    // Return presses the default button, Insert; the search field and the
    // grid leave it here. A focused button other than Insert is pressed by
    // Return as by Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // True means another focused button took the key, and Insert must not run as well.
        if (FocusRing::pressFocusedButton(this, m_insert))
            return;
        if (canInsert())
            insertSelectedItem();
        // Return is used up even when there is nothing to insert, so it does not travel on to a
        // parent widget.
        return;
    }
    // Escape is Cancel's, as in the shapes picker; the window carries no menu
    // bar, so the Close key (Ctrl+W) is answered here.
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        || event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// May be entered from code or from a button. From code, checking the button emits idToggled, which
// calls this method again: the inner call sets `m_segment` and handles the change, and the outer
// one then finds the source already current and returns. From a button the check is already done.
// Either way one change is handled once.
void GraphicsPickerView::setSelectedSegment(PickerSegment source)
{
    if (QAbstractButton* button = m_sources->button(int(source)); button && !button->isChecked())
        button->setChecked(true);
    if (source == m_segment)
        return;
    // Set before the change is handled, because canInsert and the slots of sourceChanged may ask
    // for the current source.
    m_segment = source;
    m_pages->setCurrentWidget(m_sourcePages[int(source)]);
    handleSourceChange(source);
}

// Clears what belongs to the Library but leaves the photo and computer paths alone. Back at a
// source whose path is still set, updateInsert enables Insert again.
void GraphicsPickerView::handleSourceChange(PickerSegment source)
{
    // Clearing a non-empty field emits textChanged, so searchTextChanged drops the grid's filter
    // and restores the full list.
    m_search->clear();
    // On return to a Library already loaded nothing is selected again, so the face asks for a
    // category until one is chosen.
    m_tree->setSelected(std::nullopt);
    m_selectedFile.reset();
    m_grid->gridModel().setSelectedFile(std::nullopt);
    emit sourceChanged(source);
    switch (source) {
    case PickerSegment::camera:
        emit cameraSessionRequested(true);
        break;
    case PickerSegment::graphics:
        // The catalogue arrived while another source was shown: load it now.
        if (m_library.isEmpty() && !m_loading)
            loadLibrary();
        break;
    case PickerSegment::photos:
    case PickerSegment::computer:
        emit cameraSessionRequested(false);
        break;
    }
    updateFace();
    updateInsert();
}

void GraphicsPickerView::loadLibrary()
{
    // Gives up without an error and without touching any state. The constructor's connection to
    // the backup service tries again when the required files arrive.
    if (!CatalogueLoading::canLoad(m_env.backup, m_env.contentTree))
        return;
    // Set before updateFace, which would otherwise still show the previous face while the tree is
    // on its way.
    m_loading = true;
    m_error.reset();
    updateFace();
    CatalogueLoading::load(
        *m_env.contentTree, ContentType::graphics, this,
        [this](const QList<ContentCategory>& tree) { applyLoadedTree(tree); },
        [this](const QString& reason) {
            // A library loaded earlier stays in the list, but the error face ranks above the grid.
            // `m_loading` has to fall before updateFace, because loading ranks above the error.
            m_error = reason;
            m_loading = false;
            updateFace();
        });
}

void GraphicsPickerView::applyLoadedTree(const QList<ContentCategory>& tree)
{
    // Kept whole, without regard to the search text; rebuildList narrows a copy, so clearing the
    // search needs no new load.
    m_library = GraphicsPickerLibrary::filterLibraryCategories(tree);
    // Cleared before the selection below, whose signal already runs updateFace.
    m_loading = false;
    rebuildList();
    // Only an empty selection is filled, so loading again does not throw the user back to the
    // first category.
    if (!m_tree->selected() && !m_library.isEmpty())
        m_tree->setSelected(m_library.first());
    updateFace();
}

QList<ContentCategory> GraphicsPickerView::filteredLibrary() const
{
    // Computed anew on each call from the library and the search text, so there is no stored
    // result to go stale.
    return GraphicsPickerLibrary::filteredLibrary(m_library, m_searchText);
}

const std::optional<ContentCategory>& GraphicsPickerView::selectedCategory() const
{
    return m_tree->selected();
}

void GraphicsPickerView::setSelectedCategory(const std::optional<ContentCategory>& category)
{
    // Goes through the tree state, whose signal brings selectedCategoryChanged; the list and the
    // grid thus follow a selection made from code as well.
    m_tree->setSelected(category);
}

void GraphicsPickerView::selectedCategoryChanged()
{
    // The selected file stays across categories; Insert then finds it only
    // below the new one.
    if (const std::optional<ContentCategory>& category = m_tree->selected()) {
        // With no category selected the grid keeps its old cells, and the select face covers them.
        m_grid->setCategory(*category);
        // The grid loads when it comes on screen: show it so the cells are
        // published before the face is chosen from them.
        if (isVisible())
            m_faces->setCurrentWidget(m_grid);
    }
    updateFace();
}

void GraphicsPickerView::setSearchText(const QString& text)
{
    // The field is the way in: its textChanged signal sets `m_searchText`, so the text seen and
    // the text searched for stay the same.
    m_search->setText(text);
}

void GraphicsPickerView::searchTextChanged(const QString& text)
{
    // Stored first, since rebuildList and updateFace both read it.
    m_searchText = text;
    // An empty text installs an empty function in place of a filter. The other filter holds its
    // own copy of the text, because `text` is a reference that ends with this call.
    m_grid->gridModel().setFilter(text.isEmpty() ? std::function<bool(const ThumbnailItem&)>()
                                                 : [text](const ThumbnailItem& item) {
                                                       return GraphicsPickerLibrary::thumbnailMatchesSearch(item, text);
                                                   });
    rebuildList();
    updateFace();
}

void GraphicsPickerView::rebuildList()
{
    m_list->setCategories(filteredLibrary());
}

QList<ContentFile> GraphicsPickerView::shownFiles() const
{
    QList<ContentFile> files;
    // Uses the same test as the grid's filter, over the cells of the category the manager holds.
    for (const ThumbnailItem& item : m_manager->allThumbnails()) {
        if (GraphicsPickerLibrary::thumbnailMatchesSearch(item, m_searchText))
            files.append(item.contentFile);
    }
    return files;
}

// The order of the tests is a ranking: loading hides an error, an error hides a missing category,
// and the cells count only after these.
GraphicsPickerView::LibraryFace GraphicsPickerView::libraryFace() const
{
    if (CatalogueLoading::isBusy(m_loading, m_env.backup))
        return LibraryFace::loading;
    if (m_error)
        return LibraryFace::error;
    if (!m_tree->selected())
        return LibraryFace::selectCategory;
    // Cells whose thumbnail failed are shown too, to be tried again.
    const QList<ThumbnailItem>& cells = m_manager->allThumbnails();
    if (!m_searchText.isEmpty()
        && std::none_of(cells.begin(), cells.end(), [this](const ThumbnailItem& item) {
               return GraphicsPickerLibrary::thumbnailMatchesSearch(item, m_searchText);
           }))
        return LibraryFace::noResults;
    // The two empty cases are kept apart by the search text. With no cells at all, an empty text
    // leads here, while "cat" was already answered above as no results.
    if (m_searchText.isEmpty() && cells.isEmpty())
        return LibraryFace::noGraphics;
    return LibraryFace::grid;
}

// Derives the face from the current state and remembers nothing, so it can be called after any
// change, even one that leaves the face as it was.
void GraphicsPickerView::updateFace()
{
    switch (libraryFace()) {
    case LibraryFace::loading:
        StatusFaces::showLoading(m_faces, m_status, m_env.backup, QStringLiteral("Loading Graphics..."));
        break;
    case LibraryFace::error:
        StatusFaces::showError(m_faces, m_status, m_error.value_or(QString()));
        break;
    case LibraryFace::selectCategory:
        m_faces->setCurrentWidget(m_selectFace);
        break;
    case LibraryFace::noResults:
    {
        // Where it looked: the category shown, or every category when the
        // search left none to show.
        const std::optional<ContentCategory>& selected = m_tree->selected();
        // The search may have dropped the selected category from the list. If "Animals" is still
        // listed the message names it; if not, it speaks of any category.
        const bool listed = selected && CategorySearch::findCategory(selected->id, filteredLibrary());
        // Both values go in with one arg call, so a "%2" typed into the search is shown as typed
        // and not replaced by the category's name.
        m_noResultsFace->setText(listed ? QStringLiteral("No results for \"%1\" in \"%2\"").arg(m_searchText, selected->name)
                                        : QStringLiteral("No results for \"%1\" in any category").arg(m_searchText));
    }
        // The text differs from search to search, so the name a screen reader hears is renewed
        // with it.
        m_noResultsFace->setAccessibleName(m_noResultsFace->text());
        m_faces->setCurrentWidget(m_noResultsFace);
        break;
    case LibraryFace::noGraphics:
        m_faces->setCurrentWidget(m_noGraphicsFace);
        break;
    case LibraryFace::grid:
        m_faces->setCurrentWidget(m_grid);
        break;
    }
}

void GraphicsPickerView::setPreviewScale(double scale)
{
    // The signal goes out only when applyScale reports a change, and it carries `m_scale` as it
    // stands afterwards, not the value asked for.
    if (PreviewSizeBar::applyScale(m_scale, scale, *m_grid, m_slider))
        emit previewScaleChanged(m_scale);
}

void GraphicsPickerView::decreasePreviewSize()
{
    setPreviewScale(m_scale - scaleStep);
}

void GraphicsPickerView::increasePreviewSize()
{
    setPreviewScale(m_scale + scaleStep);
}

// The id decides whether Insert is enabled for the camera, while the path set separately is what
// gets inserted. Both are needed for an insertion to happen.
void GraphicsPickerView::setSelectedCapturedPhotoID(const std::optional<QUuid>& id)
{
    m_capturedPhotoID = id;
    updateInsert();
}

// Insert is not refreshed here, since canInsert looks at the photo's id and not at its path.
void GraphicsPickerView::setSelectedCapturedPhotoPath(const std::optional<QString>& path)
{
    m_capturedPhotoPath = path;
}

void GraphicsPickerView::setSelectedPhotoPath(const std::optional<QString>& path)
{
    m_photoPath = path;
    updateInsert();
}

void GraphicsPickerView::setSelectedComputerPath(const std::optional<QString>& path)
{
    m_computerPath = path;
    updateInsert();
}

// Looks at the current source alone: a computer path chosen earlier does not enable Insert while
// Photos is shown without one.
bool GraphicsPickerView::canInsert() const
{
    switch (m_segment) {
    case PickerSegment::graphics:
        return m_selectedFile.has_value();
    case PickerSegment::camera:
        return m_capturedPhotoID.has_value();
    case PickerSegment::photos:
        return m_photoPath.has_value();
    case PickerSegment::computer:
        return m_computerPath.has_value();
    }
    return false;
}

void GraphicsPickerView::updateInsert()
{
    const bool can = canInsert();
    m_insert->setEnabled(can);
    // Going from one chosen file to another keeps the answer true and emits nothing. The new
    // answer is stored before the signal, so a slot that leads back here does not emit it twice.
    if (can != m_lastCanInsert) {
        m_lastCanInsert = can;
        emit canInsertChanged();
    }
}

// Does not ask canInsert itself: the disabled button and keyPressEvent hold the call back, and the
// built-in insertions do nothing without a file or path.
void GraphicsPickerView::insertSelectedItem()
{
    if (const std::function<void()>& insert = m_sourceInsertions[int(m_segment)]) {
        insert();
        return;
    }
    switch (m_segment) {
    case PickerSegment::graphics:
        insertLibraryItem();
        break;
    case PickerSegment::camera:
        insertCapturedPhoto();
        break;
    case PickerSegment::photos:
        insertPhotoFromLibrary();
        break;
    case PickerSegment::computer:
        insertComputerFile();
        break;
    }
}

void GraphicsPickerView::handleLibraryDoubleClick(const ThumbnailItem& item)
{
    m_doubleClicked = item;
    insertLibraryItem();
}

void GraphicsPickerView::insertLibraryItem()
{
    ContentFile file;
    QString path;
    if (m_doubleClicked) {
        file = m_doubleClicked->contentFile;
        // The cell carries the path of its category, so the tree need not be searched.
        path = m_doubleClicked->relativeCategoryPath;
    } else {
        const std::optional<ContentCategory>& category = m_tree->selected();
        if (!m_selectedFile || !category)
            return;
        // The path starts with the selected category's own name: a file in "Cats" below a selected
        // "Animals" gives "Animals/Cats".
        const std::optional<QString> found =
            GraphicsPickerLibrary::findCategoryPath(*category, category->name, *m_selectedFile);
        if (!found)
            return;
        file = *m_selectedFile;
        path = *found;
    }
    if (!m_env.dataHelper)
        return;
    // Counted up before the request starts and down first thing in its continuation, so success
    // and failure both balance it.
    ++m_pendingInsertions;
    // The content library checks for the file and fetches it on its own
    // threads; its insert request is queued before the answer arrives here.
    const QFuture<std::optional<QString>> inserted =
        m_env.dataHelper->insertContentFile(path, ContentType::graphics, file, DataHelper::SiteType::graphic, false);
    // The file's name is copied into the continuation, because `file` is a local that is gone by
    // the time the answer arrives.
    whenFinished(inserted, this, [this, name = file.name](QFuture<std::optional<QString>> future) {
        --m_pendingInsertions;
        try {
            // The future has finished, so this does not block; it is called because it rethrows an
            // exception the request ended with.
            future.waitForFinished();
        } catch (...) {
            // A failure is reported and the picker stays open, so another picture can be chosen.
            m_env.alert(QStringLiteral("Cannot Insert Picture"),
                        QStringLiteral("The picture \"%1\" could not be inserted.").arg(name),
                        describeException(std::current_exception()));
            return;
        }
        // After the request the content library queued.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
}

// Serves the sources that yield a plain file path. The notification is posted before close,
// because the owner's callback may take the picker down.
void GraphicsPickerView::postInsert(const QString& path)
{
    m_env.center->post(QLatin1String(NotificationNames::InsertGraphic),
                       {{QStringLiteral("filePath"), path},
                        {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    close();
}

void GraphicsPickerView::insertCapturedPhoto(const std::optional<QString>& path)
{
    // A path given here replaces the stored one. With neither, nothing is posted and the picker
    // stays open.
    if (path)
        m_capturedPhotoPath = path;
    const std::optional<QString> chosen = m_capturedPhotoPath;
    if (chosen)
        postInsert(*chosen);
}

void GraphicsPickerView::insertPhotoFromLibrary()
{
    // Without a path this does nothing, and the picker stays open.
    if (m_photoPath)
        postInsert(*m_photoPath);
}

void GraphicsPickerView::insertComputerFile()
{
    if (m_computerPath)
        postInsert(*m_computerPath);
}

// Reports files that could not be inserted and leaves the picker open. Reasons are matched to
// paths by position; value() yields an empty text where the list of reasons is shorter.
void GraphicsPickerView::refuseFiles(const QStringList& paths, const QStringList& reasons)
{
    if (paths.isEmpty())
        return;
    const QString title = QStringLiteral("Cannot Insert Picture");
    if (paths.size() == 1) {
        m_env.alert(title, QStringLiteral("The picture \"%1\" could not be inserted.").arg(QFileInfo(paths[0]).fileName()),
                    reasons.value(0));
        return;
    }
    QStringList lines;
    // One line for each file, such as "a.png: " followed by its reason, with the folder left out.
    for (qsizetype i = 0; i < paths.size(); ++i)
        lines << QStringLiteral("%1: %2").arg(QFileInfo(paths[i]).fileName(), reasons.value(i));
    m_env.alert(title, QStringLiteral("%1 pictures could not be inserted.").arg(paths.size()),
                lines.join(QLatin1Char('\n')));
}

// Hides QWidget::close, which is not virtual: a call through a QWidget pointer runs Qt's version
// instead. This one hides nothing itself and leaves that to the owner's callback; without a
// callback it has no effect.
void GraphicsPickerView::close()
{
    if (m_onClose)
        m_onClose();
}

#include "moc_GraphicsPickerView.cpp"
