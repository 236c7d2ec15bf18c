/*
 * Maps the manager's list onto the rows of a grid and keeps the selection, the download progress
 * and the opening of items beside it. rebuild() derives both lookup tables, rows_ and rowOfFile_,
 * from the manager's list and the filter. A manager reset or a new filter resets the model, while
 * a change of one item becomes a data change, an insertion or a removal. Requests arrive by row or
 * by file id and meet in select() and open(). The manager is held by reference and must outlive
 * the model.
 */
#include "browsers/ThumbnailGridModel.h"

#include "editing/NotificationNames.h"
#include "library/ThumbnailManager.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace {

// Cells kept decoded beyond those in view, before and after: about a screen
// of a wide grid. Those beyond come back from the memory or disk cache.
constexpr int residentMarginRows = 40;

} // namespace

ThumbnailGridModel::ThumbnailGridModel(ThumbnailManager& manager, ContentType type, NotificationCenter& center,
                                       CatalogueOpener::Environment opening, QObject* parent)
    : QAbstractListModel(parent), manager_(manager), type_(type), center_(center), opener_(std::move(opening))
{
    connect(&manager_, &ThumbnailManager::thumbnailsReset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    connect(&manager_, &ThumbnailManager::thumbnailChanged, this, &ThumbnailGridModel::managerChanged);
    connect(&opener_, &CatalogueOpener::progressChanged, this, [this](const QUuid& id, double fraction) {
        // 0.0 stands for no download, which progress() also returns for an id that is absent.
        if (fraction == 0.0)
            progress_.remove(id);
        else
            progress_.insert(id, fraction);
        emitRowChanged(rowOf(id));
    });
    for (const QLatin1String name : {NotificationNames::requestOpenSelectedFileNotification_DesignBrowser,
                                     NotificationNames::requestOpenSelectedFileNotification_DesignCreator}) {
        center_.addObserver(name, this, [this](const Notification& note) { handleOpenRequest(note.userInfo); });
    }
    rebuild();
}

ThumbnailGridModel::~ThumbnailGridModel()
{
    center_.removeObserver(this);
}

bool ThumbnailGridModel::shows(const ThumbnailItem& item) const
{
    return !filter_ || filter_(item);
}

// rows_ comes out ascending, as the binary search in managerChanged() needs: with item 1 of 0 to 3
// filtered out it is {0, 2, 3}.
void ThumbnailGridModel::rebuild()
{
    rows_.clear();
    rowOfFile_.clear();
    const QList<ThumbnailItem>& all = manager_.allThumbnails();
    for (int i = 0; i < all.size(); ++i) {
        if (!shows(all[i]))
            continue;
        rowOfFile_.insert(all[i].contentFile.id, int(rows_.size()));
        rows_.append(i);
    }
}

// The item may be shown as before, or may have passed into or out of the filter. With rows_ {0, 2,
// 5}, item 3 joining lands at position 2, and item 2 leaving goes from position 1. rebuild() tests
// the whole list while one row is announced, so the filter must answer as before for the other
// items; a different filter goes through setFilter().
void ThumbnailGridModel::managerChanged(int index)
{
    const QList<ThumbnailItem>& all = manager_.allThumbnails();
    if (index < 0 || index >= all.size())
        return;
    const ThumbnailItem& changed = all[index];
    const int row = rowOf(changed.contentFile.id);
    const bool shown = shows(changed);
    if (shown && row >= 0) {
        emitRowChanged(row);
        return;
    }
    if (!shown && row < 0)
        return;
    // The item left or joined the owner's filter.
    const auto at = std::lower_bound(rows_.cbegin(), rows_.cend(), index);
    const int position = int(at - rows_.cbegin());
    if (!shown) {
        beginRemoveRows({}, position, position);
        rebuild();
        endRemoveRows();
    } else {
        beginInsertRows({}, position, position);
        rebuild();
        endInsertRows();
    }
}

void ThumbnailGridModel::emitRowChanged(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

int ThumbnailGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

ThumbnailItem ThumbnailGridModel::item(int row) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    return manager_.allThumbnails().value(rows_[row]);
}

int ThumbnailGridModel::rowOf(const QUuid& fileID) const
{
    return rowOfFile_.value(fileID, -1);
}

QVariant ThumbnailGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ThumbnailItem& shown = manager_.allThumbnails()[rows_[index.row()]];
    switch (role) {
    case Qt::DisplayRole:
        return CatalogueOpener::displayName(shown.contentFile);
    case Qt::AccessibleTextRole:
        // Named as its cell's caption shows it.
        if (shown.showsFailure())
            return CatalogueOpener::caption(shown.contentFile.name) + QStringLiteral(", thumbnail not loaded");
        return CatalogueOpener::caption(shown.contentFile.name);
    case ItemRole:
        return QVariant::fromValue(shown);
    case ProgressRole:
        return progress(shown.contentFile.id);
    case SelectedRole:
        return selected_ && selected_->id == shown.contentFile.id;
    default:
        return {};
    }
}

void ThumbnailGridModel::setFilter(std::function<bool(const ThumbnailItem&)> filter)
{
    beginResetModel();
    filter_ = std::move(filter);
    rebuild();
    endResetModel();
}

void ThumbnailGridModel::setSelectedFile(const std::optional<ContentFile>& file)
{
    // Looked up before the assignment, so that the row losing the selection is repainted as well
    // as the new one.
    const int before = selected_ ? rowOf(selected_->id) : -1;
    const bool same = selected_.has_value() == file.has_value() && (!file || selected_->id == file->id);
    // Stored even when the id is the same, so the latest copy of the file is held, though no
    // change is announced.
    selected_ = file;
    if (same)
        return;
    emitRowChanged(before);
    emitRowChanged(file ? rowOf(file->id) : -1);
    emit selectedFileChanged(selected_);
}

void ThumbnailGridModel::setDoubleClickHandler(std::function<void(const ThumbnailItem&)> handler)
{
    doubleClick_ = std::move(handler);
}

void ThumbnailGridModel::select(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    setSelectedFile(item(row).contentFile);
}

void ThumbnailGridModel::activate(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    select(row);
    if (doubleClick_) {
        doubleClick_(item(row));
        return;
    }
    // open() selects once more, which is silent for the same id.
    open(row);
}

void ThumbnailGridModel::open(int row)
{
    if (row < 0 || row >= rows_.size() || type_ == ContentType::graphics)
        return;
    const ThumbnailItem chosen = item(row);
    if (opener_.isDownloading(chosen.contentFile.id))
        return;
    select(row);
    opener_.open(type_, chosen);
}

bool ThumbnailGridModel::hasFailed(int row) const
{
    return row >= 0 && row < rows_.size() && item(row).showsFailure();
}

void ThumbnailGridModel::retry(int row)
{
    // The manager is given its own index, not the grid's row.
    if (hasFailed(row))
        manager_.reloadThumbnail(rows_[row], type_);
}

void ThumbnailGridModel::handleOpenRequest(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("selectedFileID"));
    // An exact type test: a missing value or a string is ignored rather than converted.
    if (value.metaType() != QMetaType::fromType<QUuid>())
        return;
    const int row = rowOf(value.value<QUuid>());
    if (row >= 0)
        open(row);
}

// Widens the rows by the margin and turns them into manager indexes. Unfiltered, with 500 rows and
// [100, 130) in view, `from` is 60 and `to` is 169, so the manager gets [60, 170). With a filter
// the range also covers the hidden items in between.
void ThumbnailGridModel::setRowsInView(int first, int end)
{
    // An empty grid has no last row, and std::clamp() needs a lower bound that is not above the
    // upper.
    if (rows_.isEmpty())
        return;
    const int last = int(rows_.size()) - 1;
    const int from = std::clamp(first - residentMarginRows, 0, last);
    const int to = std::clamp(end - 1 + residentMarginRows, 0, last);
    manager_.setResidentRange(rows_[from], rows_[to] + 1);
}

#include "moc_ThumbnailGridModel.cpp"
