#pragma once

#include "browsers/picker/PickerImageGrid.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class SettingsStore;
class PickerImageGrid;
class PlaceholderView;
class QAbstractButton;
class QStackedWidget;
class QThreadPool;

// What the Photos and Computer sources of the graphics picker share: a bar
// with one button over either a placeholder or a grid of the files of one
// folder; a single click highlights its cell after a short delay (a double
// click within it cancels that and inserts at once); the highlighted file is
// what Insert sends. The folder is listed and its images decoded on workers;
// a newer listing supersedes an older one still under way.
class PickerFolderSourceView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // Where an insertion is posted ("com.tallowby.tqy2025mac.InsertGraphic");
        // none: only `inserted` is emitted.
        NotificationCenter* center = nullptr;
        // Closes the picker after an insertion; may be empty.
        std::function<void()> onClose;
        // Asks the user for files (the modal dialog); empty list: cancelled.
        // Unset: the source's own file dialog.
        std::function<QStringList(QWidget* parent)> chooseFiles;
        // The delay of a single click's highlight; unset: the source's own.
        std::optional<std::chrono::milliseconds> singleClickDelay;
        // The folder shown; unset: the source's folder in the library folder.
        std::optional<QString> folder;
        // Where files are read, written and decoded; none: the global pool.
        QThreadPool* pool = nullptr;
        // Keeps the folder its file dialog last chose from; none: kept nowhere.
        SettingsStore* settings = nullptr;
    };

    // What a listing of the folder gives: the files listed, and the grid's cells.
    struct Listing {
        QStringList listed;
        QList<PickerImageGrid::Item> shown;
    };

    ~PickerFolderSourceView() override;

    // The highlighted file's path; empty when none. Insert is possible exactly when set.
    const QString& selectedPath() const { return m_selected; }
    bool canInsert() const { return !m_selected.isEmpty(); }
    // The files the folder lists, and the grid's, in the order shown.
    const QStringList& listedPaths() const { return m_listed; }
    QStringList shownPaths() const;
    const QString& folder() const { return m_folder; }
    bool isLoading() const { return m_loading > 0; }

    // The cells' side is scale × 100 points.
    void setPreviewScale(qreal scale);
    qreal previewScale() const { return m_scale; }

    // Lists the folder again (the picker calls it whenever the source is shown).
    void reload();
    // The Insert button: a single click still waiting for its delay takes
    // effect first, so the file last clicked is the one sent; then the
    // highlighted file is posted and the picker closed. Nothing without one.
    void insertSelected();
    // The cell's "Delete": removes the file for good and lists the folder again;
    // the highlight goes when it was on that file.
    void deleteFile(const QString& path);
    // The top bar's button.
    virtual void chooseFiles() = 0;

    PickerImageGrid* grid() const { return m_grid; }
    PlaceholderView* placeholder() const { return m_placeholder; }
    QAbstractButton* button() const { return m_button; }

signals:
    void selectedPathChanged(const QString& path);
    // A file was inserted (by a double click or insertSelected).
    void inserted(const QString& path);
    // A listing has been applied to the grid.
    void listingApplied();
    // Files chosen by the user have been stored (or failed); their paths.
    void filesStored(const QStringList& paths);

protected:

    PickerFolderSourceView(Environment environment, QAbstractButton* button, PlaceholderView* placeholder,
                           std::chrono::milliseconds defaultDelay, QString folder, QWidget* parent);

    // The folder's listing and the grid's images, made on a worker: a
    // function of the folder alone, since the view may be gone by then.
    using Lister = Listing (*)(const QString& folder);
    virtual Lister lister() const = 0;
    // Whether a highlight on a file that is no longer listed goes.
    virtual bool dropsUnlistedSelection() const = 0;

    void setSelected(const QString& path);
    // The files the user picks: the environment's chooser, else a file
    // dialog opened in `folder` (empty: where it was last) with `filter`.
    QStringList askForFiles(const QString& filter, const QString& folder = {});
    QThreadPool* pool() const;
    const Environment& environment() const { return m_env; }
    void startWork() { ++m_loading; }
    void endWork() { --m_loading; }

private:
    void click(const QString& path);
    void doubleClick(const QString& path);
    void apply(Listing listing);
    void cancelPendingClick();

    Environment m_env;
    QString m_folder;
    std::chrono::milliseconds m_delay;
    QAbstractButton* m_button;
    PlaceholderView* m_placeholder;
    PickerImageGrid* m_grid;
    QStackedWidget* m_stack;
    QStringList m_listed;
    QString m_selected;
    qreal m_scale = 1.0;
    quint64 m_generation = 0;
    int m_loading = 0;
    // The pending single click: its path and whether it has been cancelled.
    struct PendingClick {
        QString path;
        bool cancelled = false;
    };
    std::shared_ptr<PendingClick> m_pending;
};
