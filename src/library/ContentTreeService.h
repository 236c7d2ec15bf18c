#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/DesignReference.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QThreadPool;

#include <functional>
#include <optional>

// Holds the three catalogue trees, each loaded at most once per run from the
// library folder and never unloaded. The trees are read and changed on this
// object's thread (the main thread for the shared instance); observers follow
// the change signals.
class ContentTreeService : public QObject {
    Q_OBJECT

public:
    using Tree = QList<ContentCategory>;

    explicit ContentTreeService(QObject* parent = nullptr);

    // Where catalogues are read and parsed; the global pool when none. The
    // pool must outlive the loads started here (the root drains its own at exit).
    void setThreadPool(QThreadPool* pool) { pool_ = pool; }

    // None until loaded.
    const std::optional<Tree>& categories() const { return categories_; } // Layouts
    const std::optional<Tree>& library() const { return library_; }       // Graphics
    const std::optional<Tree>& blanks() const { return blanks_; }         // Blanks
    const std::optional<Tree>& tree(ContentType type) const;

    // Loads the catalogue of `type` unless it is loaded already; callable
    // from any thread. The file is read and parsed off this object's thread;
    // the tree is stored on it, then the stored search texts are applied.
    // Fails with DomainError "ContentTreeService" / "Backup folder not found",
    // a FileError, or the parser's DomainError (logged); the tree then stays none.
    QFuture<void> loadContentTree(ContentType type);

    // Every file of the Layouts tree, depth first in catalogue order.
    QList<DesignReference> allDesignFiles() const;

    // Sets the search text of every Layouts file whose category path, "/"
    // and name is a key of `searchTexts`, and its kind text likewise from
    // `kindTexts`, and publishes the tree again. On this object's thread only.
    void applySearchTexts(const QHash<QString, QString>& searchTexts, const QHash<QString, QString>& kindTexts = {});

    // Where the stored search texts and kind texts come from; applied after
    // every load when not empty. The root hands over the design synchroniser's.
    void setStoredSearchTextsProvider(std::function<QHash<QString, QString>()> provider);
    void setStoredKindTextsProvider(std::function<QHash<QString, QString>()> provider);

    // Called on the worker of each load started afterwards, just before the
    // catalogue is parsed, so a test can hold a load at that point.
    void setBeforeParseHook(std::function<void()> hook);

signals:
    void categoriesChanged();
    void libraryChanged();
    void blanksChanged();
    void treeChanged(ContentType type);

private:
    void storeTree(ContentType type, Tree tree);

    std::optional<Tree> categories_;
    std::optional<Tree> library_;
    std::optional<Tree> blanks_;
    std::function<QHash<QString, QString>()> searchTextsProvider_;
    std::function<QHash<QString, QString>()> kindTextsProvider_;
    QThreadPool* pool_ = nullptr;
    std::function<void()> beforeParse_;
};
