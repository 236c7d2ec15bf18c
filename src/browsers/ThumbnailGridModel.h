#pragma once

#include "browsers/CatalogueOpener.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

class NotificationCenter;
class ThumbnailManager;

// The items of a thumbnail grid: its owner's manager's items in the
// manager's order, without those the owner's filter leaves out (an item whose
// thumbnail failed stays, to say so and be tried again); the owner's selection; the download progress of each item;
// and the opening of an item, whichever way it is asked for.
//
// Every grid's model answers both open requests ("…_DesignBrowser",
// "…_DesignCreator") for any item it holds, shown on screen or not.
//
// Main thread; no widgets.
class ThumbnailGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // ThumbnailItem
        ProgressRole,                // double: the item's download, 0 when idle
        SelectedRole,                // bool
    };

    ThumbnailGridModel(ThumbnailManager& manager, ContentType type, NotificationCenter& center,
                       CatalogueOpener::Environment opening, QObject* parent = nullptr);
    ~ThumbnailGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the file name without ".qmrf"; AccessibleTextRole the
    // same, with ", thumbnail not loaded" while its thumbnail has failed.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    ContentType type() const { return type_; }
    ThumbnailManager& manager() const { return manager_; }
    CatalogueOpener& opener() { return opener_; }
    ThumbnailItem item(int row) const;
    // The row of the file, -1 when the grid does not show it.
    int rowOf(const QUuid& fileID) const;

    // Leaves out the items it refuses (the shapes picker's search); none shows all.
    void setFilter(std::function<bool(const ThumbnailItem&)> filter);

    // The owner's selection.
    const std::optional<ContentFile>& selectedFile() const { return selected_; }
    void setSelectedFile(const std::optional<ContentFile>& file);

    // The owner's double-click action; none: the item opens.
    void setDoubleClickHandler(std::function<void(const ThumbnailItem&)> handler);
    bool hasDoubleClickHandler() const { return bool(doubleClick_); }

    // A click: selects the item.
    void select(int row);
    // A double click: selects it, then the owner's action or the open.
    void activate(int row);
    // "Open" and the open requests: selects it, then opens it (never for Graphics).
    void open(int row);
    // "Try Again" on an item whose thumbnail failed: the manager asks for it again.
    void retry(int row);
    bool hasFailed(int row) const;

    // The rows near the viewport, [first, end): the manager keeps decoded
    // images only for them and a margin around.
    void setRowsInView(int first, int end);

    double progress(const QUuid& fileID) const { return progress_.value(fileID, 0.0); }

signals:
    void selectedFileChanged(const std::optional<ContentFile>& file);

private:
    void rebuild();
    void managerChanged(int index);
    void handleOpenRequest(const QVariantMap& userInfo);
    bool shows(const ThumbnailItem& item) const;
    void emitRowChanged(int row);

    ThumbnailManager& manager_;
    ContentType type_;
    NotificationCenter& center_;
    CatalogueOpener opener_;
    std::function<bool(const ThumbnailItem&)> filter_;
    std::function<void(const ThumbnailItem&)> doubleClick_;
    std::optional<ContentFile> selected_;
    QList<int> rows_;               // row -> manager index
    QHash<QUuid, int> rowOfFile_;   // file id -> row
    QHash<QUuid, double> progress_; // file id -> download fraction
};
