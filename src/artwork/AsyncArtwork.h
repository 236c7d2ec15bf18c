#pragma once

#include "artwork/ArtworkCache.h"
#include "artwork/ArtworkRaster.h"
#include "artwork/ShapeAttributes.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ArtworkPass;
class QPainter;
class QThreadPool;

// The artwork of one item of the on-screen canvas, rendered off the main
// thread. Each request names its picture by a key (equal keys, equal
// pictures); a result is shown only while its key is still the one wanted,
// so a slow render of an older colour or size can never replace a newer
// one. Lives on the main thread.
class AsyncArtwork : public QObject {
    Q_OBJECT
public:
    using Render = std::function<ArtworkRaster()>;

    // Renders on `pool`, looks results up in `cache` first.
    explicit AsyncArtwork(QThreadPool* pool, ArtworkCache& cache, QObject* parent = nullptr);

    // Makes `key` the wanted picture. Nothing runs when it is shown already
    // or being rendered, for this item or another on the same pool (that
    // render's result comes to both); otherwise `render` runs on the pool.
    void request(const QString& key, Render render);

    // The last accepted result; it may belong to an older key while the wanted one renders.
    const ArtworkRaster& shown() const { return shown_; }
    bool hasShown() const { return !shownKey_.isNull(); }
    // True while the wanted picture is not the one shown.
    bool isPending() const { return wanted_ != shownKey_; }
    QString wantedKey() const { return wanted_; }
    QString shownKey() const { return shownKey_; }

    // Draws the graphic artwork of the PDF at `file` into `box` at the
    // painter's device resolution: the wanted picture when it is at hand
    // (shown, or in the cache), else the last shown one scaled to the box
    // while the wanted one renders (nothing before the first). Returns the
    // error of the picture drawn, or fileMissing when there is no file;
    // nothing is drawn for an error. With `pass`, the file is looked up on
    // disk once for the pass rather than at each paint.
    std::optional<ArtworkError> paintGraphic(QPainter& painter, const QString& file, const QRectF& box,
                                             ArtworkPass* pass = nullptr);
    // The same for a shape recoloured with `attributes` at `unitsPerPoint`
    // canvas units per point.
    std::optional<ArtworkError> paintShape(QPainter& painter, const QString& file, const QRectF& box,
                                           const ShapeAttributes& attributes, double unitsPerPoint,
                                           ArtworkPass* pass = nullptr);

    // Called as shownChanged is emitted, unless signals are blocked: the one
    // owner's hook, which costs nothing beyond the object, where a
    // connection to the signal costs several allocations: a page of many
    // items has an artwork for each.
    void setOnShown(std::function<void()> onShown) { onShown_ = std::move(onShown); }

signals:
    // A result for the wanted key has been accepted: the item redraws.
    void shownChanged();

private:
    void deliver(const QString& key, const ArtworkRaster& raster);
    // Makes `key`, which is not the picture shown, the wanted one: shown at
    // once when `atHand` finds it in the cache, else rendered by `render`.
    using AtHand = std::function<std::optional<ArtworkRaster>()>;
    void want(const QString& key, const AtHand& atHand, Render render);
    // Draws the picture shown into `box`; its error, if it is one.
    std::optional<ArtworkError> paintShown(QPainter& painter, const QRectF& box);

    QThreadPool* pool_;
    ArtworkCache& cache_;
    QString wanted_;
    QString shownKey_;
    ArtworkRaster shown_;
    QSet<QString> rendering_;
    std::function<void()> onShown_;
};
