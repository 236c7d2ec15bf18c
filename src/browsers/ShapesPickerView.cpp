/*
 * Shows one catalogue category as a searchable grid and inserts the chosen item. The first show
 * starts the load, which ends in applyLoadedCategory() or loadFailed(); both record the outcome in
 * members and call updateFace(), which picks the visible page from them. Selecting an item stores
 * its file and enables Insert, while a double click stores the whole item and inserts at once.
 * Both ways meet in insertShape(), which starts the work and closes the picker without waiting, so
 * its answer must not depend on the view.
 */
#include "browsers/ShapesPickerView.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/CatalogueLoading.h"
#include "browsers/FocusRing.h"
#include "browsers/PreviewSizeBar.h"
#include "browsers/SearchFieldView.h"
#include "browsers/StatusFaces.h"
#include "browsers/ThumbnailCell.h"
#include "browsers/ThumbnailDragOut.h"
#include "browsers/ThumbnailGridModel.h"
#include "browsers/ThumbnailGridView.h"
#include "editor/EditorAlerts.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedWorkers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <utility>

namespace {


} // namespace

// Fills in the alert and the thumbnail clean-up first, so later code calls them without a test.
// The help function, the data helper and the backup service stay optional and are tested where
// they are used.
ShapesPickerView::ShapesPickerView(ShapesPicker::Kind kind, Environment environment, std::function<void()> onClose,
                                   QWidget* parent)
    : QWidget(parent), m_kind(kind), m_env(std::move(environment)), m_onClose(std::move(onClose))
{
    if (!m_env.alert) {
        m_env.alert = [](const QString& title, const QString& text, const QString& reason) {
            EditorAlerts::show(nullptr, title, text, reason);
        };
    }
    if (!m_env.removeTemporaryThumbnails) {
        // Lists the whole temporary folder: not on the interface's thread.
        m_env.removeTemporaryThumbnails = [] {
            SharedWorkers::pool().start([] { ThumbnailManager::removeTemporaryThumbnailFiles(); });
        };
    }
    // Made before the grid, which is given a reference to it and has to be destroyed first.
    m_manager = std::make_unique<ThumbnailManager>(m_env.thumbnails);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The search row.
    m_search = new SearchFieldView(QStringLiteral("Search"), 250, this);
    outer->addLayout(SearchFieldView::row(m_search));

    // The content area.
    m_faces = new QStackedWidget(this);
    m_status = StatusFaces::make(m_faces, QString(), false);
    m_grid = new ThumbnailGridView(*m_manager, ContentType::graphics, siteType(), *m_env.center, m_env.opening,
                                   m_faces);
    if (m_env.dataHelper) {
        // The drag fetches a missing file as Insert does, without announcing it.
        ThumbnailDragOut::Environment drag = m_grid->cell().dragOut()->environment();
        // The function holds these two pointers and not the view. The environment is copied, given
        // the new fetch and set again, so the drag's other settings stay as the grid made them.
        DataHelper* helper = m_env.dataHelper;
        QThreadPool* workers = m_env.workers;
        drag.fetch = [helper, workers](const ThumbnailItem& item, ShapesPicker::SiteType type) {
            return ShapesPicker::insert(*helper, item, type, true, workers);
        };
        m_grid->cell().dragOut()->setEnvironment(std::move(drag));
    }
    m_nothing = new QWidget(m_faces);
    for (QWidget* face : {m_status.loading, m_status.error, static_cast<QWidget*>(m_grid), m_nothing})
        m_faces->addWidget(face);
    outer->addWidget(m_faces, 1);

    // The bottom bar.
    const PreviewSizeBar::Controls bar = PreviewSizeBar::bottomBar(
        this,
        [this] {
            if (m_env.openHelp)
                m_env.openHelp(helpAnchor(m_kind));
        },
        {QStringLiteral("Grid Size"), QStringLiteral("Preview grid size")}, [this] { decreasePreviewSize(); },
        [this] { increasePreviewSize(); }, [this](double scale) { setPreviewScale(scale); });
    m_slider = bar.slider;
    QHBoxLayout* bottom = bar.layout;
    bottom->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &ShapesPickerView::close);
    bottom->addWidget(m_cancel);
    m_insert = new QPushButton(QStringLiteral("Insert"), this);
    // Each picker names what it inserts.
    const bool frames = m_kind == ShapesPicker::Kind::frames;
    m_insert->setAccessibleName(frames ? QStringLiteral("Insert selected frame") : QStringLiteral("Insert selected shape"));
    m_insert->setToolTip(frames ? QStringLiteral("Insert the selected frame onto the canvas")
                                : QStringLiteral("Insert the selected shape onto the canvas"));
    m_insert->setDefault(true);
    connect(m_insert, &QPushButton::clicked, this, &ShapesPickerView::insertShape);
    bottom->addWidget(m_insert);
    outer->addLayout(bottom);
    new FocusRing(this);

    // Reactions.
    connect(m_search, &QLineEdit::textChanged, this, &ShapesPickerView::searchTextChanged);
    ThumbnailGridModel& model = m_grid->gridModel();
    // The selected file is kept here because both the Insert button's state and insertShape() read
    // it; an empty selection disables the button.
    connect(&model, &ThumbnailGridModel::selectedFileChanged, this, [this](const std::optional<ContentFile>& file) {
        m_selectedFile = file;
        updateInsert();
    });
    model.setDoubleClickHandler([this](const ThumbnailItem& item) { handleDoubleClick(item); });
    if (m_env.backup) {
        // A load that could not start when the picker was shown gets its chance here. Once a
        // category is held, a further signal only refreshes the face and does not load again.
        connect(m_env.backup, &BackupService::requiredFilesDownloadedChanged, this, [this](bool present) {
            if (present && !m_category)
                loadContent();
            updateFace();
        });
        connect(m_env.backup, &BackupService::isDownloadingRequiredFilesChanged, this, &ShapesPickerView::updateFace);
        connect(m_env.backup, &BackupService::requiredFilesPresentChanged, this, &ShapesPickerView::updateFace);
    }
    // No signal has arrived yet, so the first page and the disabled Insert button are set by hand.
    updateFace();
    updateInsert();
}

// C++ destroys the members before the QWidget base deletes its children. Left to that order,
// m_manager would be freed while the grid still refers to it.
ShapesPickerView::~ShapesPickerView()
{
    // The grid uses the manager: it goes first.
    delete m_grid;
}

void ShapesPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. The flag covers the other case, a picker hidden and shown again by the program:
    // neither loads a second time.
    if (event->spontaneous() || m_appeared)
        return;
    m_appeared = true;
    loadContent();
    m_env.removeTemporaryThumbnails();
}

void ShapesPickerView::keyPressEvent(QKeyEvent* event)
{
    // Return is Insert's (the default action), Escape is Cancel's. A focused
    // button other than Insert is pressed by Return as by Space.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FocusRing::pressFocusedButton(this, m_insert))
            return;
        // With nothing selected the key is still used up here, so Return neither inserts nor
        // closes the picker.
        if (m_insert->isEnabled())
            insertShape();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        // Ctrl+W closes the picker, as Escape does.
        if (event->matches(QKeySequence::Close)) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
}

bool ShapesPickerView::event(QEvent* event)
{
    // The Close key is the picker's own: the window's menu bar would send
    // it to whichever window the menus take for the key one.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Close)) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of a
        // shortcut. keyPressEvent() then closes the picker.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// Only tells the owner; the view does not hide or delete itself. QWidget::close() is not virtual,
// so a call through a QWidget pointer does not come here.
void ShapesPickerView::close()
{
    if (m_onClose)
        m_onClose();
}

void ShapesPickerView::loadContent()
{
    // Returning here leaves the state as it was; the backup service's signal in the constructor
    // can call again later.
    if (!CatalogueLoading::canLoad(m_env.backup, m_env.contentTree))
        return;
    m_loading = true;
    // An old error has to go before the new load: face() tests the error before the category, and
    // applyLoadedCategory() does not clear it, so it would hide a grid that loaded well.
    m_error.reset();
    updateFace();
    CatalogueLoading::load(
        *m_env.contentTree, ContentType::graphics, this,
        [this](const QList<ContentCategory>& tree) {
            // The load itself may succeed and still lack the category; that text takes the same
            // path as a failed load.
            const auto found = ShapesPicker::findCategory(tree, m_kind);
            if (const auto* category = std::get_if<ContentCategory>(&found))
                applyLoadedCategory(*category);
            else
                loadFailed(std::get<QString>(found));
        },
        [this](const QString& reason) { loadFailed(reason); });
}

void ShapesPickerView::applyLoadedCategory(const ContentCategory& category)
{
    // Both members are set before updateFace(), which works out the page from them.
    m_category = category;
    m_loading = false;
    // Named as a user reads it: the catalogue's hidden categories ("_Photo
    // Frames") begin with an underscore that is no part of their name.
    m_grid->setAccessibleName(category.name.startsWith(QLatin1Char('_')) ? category.name.mid(1) : category.name);
    m_grid->setCategory(category);
    updateFace();
}

void ShapesPickerView::loadFailed(const QString& reason)
{
    DiagnosticLog::line(ShapesPicker::loadFailureLine(reason));
    // A category loaded earlier is kept, but the error page is shown in front of it until the next
    // load clears the error.
    m_error = reason;
    m_loading = false;
    updateFace();
}

// The order of the tests is the rule: busy hides an old error, and an error hides a loaded
// category. The empty page is left for the time before the first load, or when a load could not
// start.
ShapesPickerView::Face ShapesPickerView::face() const
{
    if (CatalogueLoading::isBusy(m_loading, m_env.backup))
        return Face::loading;
    if (m_error)
        return Face::error;
    if (m_category)
        return Face::grid;
    return Face::nothing;
}

void ShapesPickerView::updateFace()
{
    // The page is worked out afresh each time, so this may be called after any change, and
    // repeated calls do no harm.
    switch (face()) {
    case Face::loading:
        StatusFaces::showLoading(m_faces, m_status, m_env.backup, QStringLiteral("Loading content..."));
        break;
    case Face::error:
        StatusFaces::showError(m_faces, m_status, m_error.value_or(QString()));
        break;
    case Face::grid:
        m_faces->setCurrentWidget(m_grid);
        break;
    case Face::nothing:
        m_faces->setCurrentWidget(m_nothing);
        break;
    }
}

void ShapesPickerView::updateInsert()
{
    m_insert->setEnabled(m_selectedFile.has_value());
}

void ShapesPickerView::searchTextChanged(const QString& text)
{
    m_searchText = text;
    if (text.isEmpty()) {
        // An empty function removes the filter, rather than running a test on each item that would
        // pass them all.
        m_grid->gridModel().setFilter({});
        return;
    }
    // The text is captured by value because the model keeps the filter after this call has
    // returned.
    m_grid->gridModel().setFilter([text](const ThumbnailItem& item) { return ShapesPicker::matchesSearch(item, text); });
}

void ShapesPickerView::setPreviewScale(double scale)
{
    // The slider and both buttons come through here, so one clamp holds for all three. From 1.0 a
    // press of the larger button asks for 1.25; from 3.9 it asks for 4.15 and gets 4.0.
    PreviewSizeBar::applyScale(m_scale, scale, *m_grid, m_slider);
}

void ShapesPickerView::increasePreviewSize()
{
    setPreviewScale(m_scale + scaleStep);
}

void ShapesPickerView::decreasePreviewSize()
{
    setPreviewScale(m_scale - scaleStep);
}

void ShapesPickerView::handleDoubleClick(const ThumbnailItem& item)
{
    m_selectedFile = item.contentFile;
    // The whole item is kept, with its category path, so insertShape() need not look it up in the
    // grid's list.
    m_doubleClicked = item;
    insertShape();
}

void ShapesPickerView::insertShape()
{
    // Taken and cleared in one step: a later press of Insert then goes by the selection and not by
    // an earlier double click.
    std::optional<ThumbnailItem> item = std::exchange(m_doubleClicked, std::nullopt);
    if (!item && m_selectedFile && m_category) {
        // The item as the grid lists it, with the path of the category that
        // holds its file (a subcategory's, for a file of one).
        for (const ThumbnailItem& listed : m_manager->allThumbnails()) {
            // Compared by id, as files in different subcategories may share a name. If the file is
            // no longer listed, the item stays empty and the picker closes without inserting.
            if (listed.contentFile.id == m_selectedFile->id) {
                item = listed;
                break;
            }
        }
    }
    if (!item || !m_env.dataHelper) {
        close();
        return;
    }
    const QString name = item->contentFile.name;
    auto alert = m_env.alert;
    // Holds copies of the alert and the name, and not the view, because it may run after the
    // picker has closed.
    auto report = [alert, name](const QString& reason) {
        DiagnosticLog::line(QStringLiteral("❌ Cannot insert picture \"%1\": %2").arg(name, reason));
        alert(QStringLiteral("Cannot Insert Picture"),
              QStringLiteral("The picture \"%1\" could not be inserted.").arg(name), reason);
    };
    item->image = QImage();
    // Answered after the window has gone: the answer is kept by the
    // notification centre, which lives for the run.
    whenFinished(ShapesPicker::insert(*m_env.dataHelper, *item, siteType(), false, m_env.workers), m_env.center,
                 [report](QFuture<std::optional<QString>> done) {
                     // The order matters: waitForFinished() rethrows an exception stored in the
                     // future, and a cancelled future has no result, so the count is tested before
                     // result() is read. An empty path counts as a failure too. A successful
                     // insertion reports nothing here.
                     try {
                         done.waitForFinished();
                         if (done.resultCount() == 0 || !done.result())
                             report(QStringLiteral("The library folder is not available."));
                     } catch (...) {
                         report(describeException(std::current_exception()));
                     }
                 });
    // Closes as soon as the work has started; a failure is then shown by the alert alone.
    close();
}

#include "moc_ShapesPickerView.cpp"
