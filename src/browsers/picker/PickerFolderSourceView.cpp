/*
 * Runs a picker page that shows one folder's files and sends the highlighted one for insertion.
 * reload() runs the derived class's lister on a worker and hands the result to apply() back in the
 * view, which fills the grid and switches between it and the placeholder. Mouse, keyboard and
 * listing changes to the highlight go through setSelected(), which keeps the grid and m_selected
 * in step. Single clicks wait on a timer first, so code that acts sooner settles the pending click
 * before it goes on.
 */
#include "browsers/picker/PickerFolderSourceView.h"

#include "editing/PictureChoices.h"

#include "browsers/PlaceholderView.h"
#include "library/ContentType.h"
#include "library/FutureSupport.h"
#include "library/NotificationNames.h"
#include "platform/DiagnosticLog.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedWorkers.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

// The button and the placeholder get their parents from the layout and the stack, so they go with
// the view. No listing starts here: lister() is still pure virtual at this stage, and the grid
// stays empty until reload().
PickerFolderSourceView::PickerFolderSourceView(Environment environment, QAbstractButton* button,
                                               PlaceholderView* placeholder, std::chrono::milliseconds defaultDelay,
                                               QString folder, QWidget* parent)
    : QWidget(parent)
    , m_env(std::move(environment))
    , m_folder(std::move(folder))
    , m_delay(m_env.singleClickDelay.value_or(defaultDelay))
    , m_button(button)
    , m_placeholder(placeholder)
    , m_grid(new PickerImageGrid)
    , m_stack(new QStackedWidget)
{
    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 8);
    barLayout->addWidget(m_button);
    barLayout->addStretch(1);

    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_stack, 1);

    connect(m_button, &QAbstractButton::clicked, this, [this] { chooseFiles(); });
    connect(m_grid, &PickerImageGrid::clicked, this, &PickerFolderSourceView::click);
    connect(m_grid, &PickerImageGrid::doubleClicked, this, &PickerFolderSourceView::doubleClick);
    connect(m_grid, &PickerImageGrid::chosen, this, [this](const QString& path) {
        // A key press outranks a click still waiting; otherwise the timer would move the highlight
        // back to the clicked cell.
        cancelPendingClick();
        setSelected(path);
    });
    connect(m_grid, &PickerImageGrid::deleteRequested, this, &PickerFolderSourceView::deleteFile);
}

PickerFolderSourceView::~PickerFolderSourceView()
{
    cancelPendingClick();
}

QStringList PickerFolderSourceView::shownPaths() const
{
    QStringList paths;
    for (const PickerImageCell* cell : m_grid->cells())
        paths << cell->path();
    return paths;
}

void PickerFolderSourceView::setPreviewScale(qreal scale)
{
    m_scale = scale;
    m_grid->setCellSide(qRound(scale * 100));
}

QThreadPool* PickerFolderSourceView::pool() const
{
    return m_env.pool ? m_env.pool : &SharedWorkers::pool();
}

void PickerFolderSourceView::reload()
{
    // With listings 1 and 2 both under way, only the callback holding 2 matches m_generation and
    // applies its result.
    const quint64 generation = ++m_generation;
    startWork();
    // Back through a watcher of this view: the worker never touches the view,
    // which goes with its picker window whenever that closes.
    whenFinished(QtConcurrent::run(pool(), lister(), m_folder), this, [this, generation](const QFuture<Listing>& done) {
        // Runs for superseded and cancelled listings too, so that isLoading() can come back to
        // false.
        endWork();
        // A later listing has started: this one says less than it will.
        if (generation == m_generation && !done.isCanceled())
            apply(done.result());
    });
}

void PickerFolderSourceView::apply(Listing listing)
{
    m_listed = std::move(listing.listed);
    m_grid->setItems(listing.shown);
    m_stack->setCurrentWidget(listing.shown.isEmpty() ? static_cast<QWidget*>(m_placeholder) : m_grid);
    // Checked against m_listed as just replaced, so a file gone from the folder does not remain
    // the one Insert sends.
    if (dropsUnlistedSelection() && !m_selected.isEmpty() && !m_listed.contains(m_selected))
        setSelected({});
    emit listingApplied();
}

void PickerFolderSourceView::setSelected(const QString& path)
{
    // Comes before the early return, so the cells are marked even when m_selected already holds
    // this path.
    m_grid->setSelectedPath(path);
    if (m_selected == path)
        return;
    m_selected = path;
    emit selectedPathChanged(path);
}

void PickerFolderSourceView::click(const QString& path)
{
    // A new click replaces the pending one without cancelling it: two quick
    // clicks both take effect in turn, the last one ends highlighted.
    auto pending = std::make_shared<PendingClick>(PendingClick{path, false});
    // The older click lives on in its own timer's capture; cancelPendingClick() reaches only the
    // newest.
    m_pending = pending;
    QTimer::singleShot(m_delay, this, [this, pending] {
        if (pending->cancelled)
            return;
        // Marks the click as spent, so a later insertSelected() does not apply it again over a
        // newer highlight.
        pending->cancelled = true;
        setSelected(pending->path);
    });
}

void PickerFolderSourceView::cancelPendingClick()
{
    if (m_pending)
        m_pending->cancelled = true;
    m_pending.reset();
}

void PickerFolderSourceView::doubleClick(const QString& path)
{
    cancelPendingClick();
    setSelected(path);
    insertSelected();
}

void PickerFolderSourceView::insertSelected()
{
    // With a.png highlighted and b.png clicked a moment ago, b.png is taken now and its timer then
    // finds the click cancelled.
    if (m_pending && !m_pending->cancelled) {
        const QString clicked = m_pending->path;
        cancelPendingClick();
        setSelected(clicked);
    }
    if (m_selected.isEmpty())
        return;
    // A copy, since slots run during the emit may change m_selected.
    const QString path = m_selected;
    if (m_env.center) {
        m_env.center->post(QLatin1String(NotificationNames::InsertGraphic),
                           QVariantMap{{QStringLiteral("filePath"), path},
                                       {QStringLiteral("contentType"), QVariant::fromValue(ContentType::graphics)}});
    }
    emit inserted(path);
    // Comes last, because closing the picker may take this view with it.
    if (m_env.onClose)
        m_env.onClose();
}

void PickerFolderSourceView::deleteFile(const QString& path)
{
    // A failed removal is only logged: the highlight still goes, and the new listing shows whether
    // the file is there.
    if (!QFile::remove(path))
        DiagnosticLog::warning(QStringLiteral("Graphics picker: could not delete %1").arg(path));
    if (m_selected == path)
        setSelected({});
    reload();
}

QStringList PickerFolderSourceView::askForFiles(const QString& filter, const QString& folder)
{
    if (m_env.chooseFiles)
        return m_env.chooseFiles(this);
    QFileDialog dialog(window());
    dialog.setWindowTitle(QStringLiteral("Choose Pictures"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        PictureChoices::remember(m_env.settings, chosen.first());
    return chosen;
}

#include "moc_PickerFolderSourceView.cpp"
