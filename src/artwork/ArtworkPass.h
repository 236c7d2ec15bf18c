#pragma once

#include "artwork/ShapeAttributes.h"

#include <QHash>
#include <QSize>
#include <QString>

#include <optional>

// What one drawing pass (a page drawn off-screen) learns of its artwork once
// rather than once a site: the stamp (fileStamp) of each file,
// looked up on disk the first time the pass asks, and the cache key of the
// shape drawn last, which a run of copies of one shape asks for again and
// again. A file changed during the pass is seen by the next one. One thread
// at a time.
class ArtworkPass {
public:
    // The stamp of `file`, empty when there is no file.
    QString stamp(const QString& file);
    // A text that changes when the file at `path` changes (or appears),
    // looked up on disk now; empty when there is no file.
    static QString fileStamp(const QString& path);
    // How many times fileStamp() has looked a file up on disk in this process.
    static quint64 diskLookups();
    // Forgets what it learnt: the next asks look again.
    void forget()
    {
        m_stamps.clear();
        m_lastShape.reset();
    }

    // ShapeArtwork::key made by `make` for these inputs, or the key made last
    // when it was made for the same inputs.
    template <typename Make>
    QString shapeKey(const QString& file, QSize boxPixels, const ShapeAttributes& attributes, double pixelsPerPoint,
                     Make make)
    {
        if (!(m_lastShape && m_lastShape->file == file && m_lastShape->boxPixels == boxPixels
              && m_lastShape->attributes == attributes && m_lastShape->pixelsPerPoint == pixelsPerPoint))
            m_lastShape = LastShape{file, boxPixels, attributes, pixelsPerPoint, make()};
        return m_lastShape->key;
    }

private:
    struct LastShape {
        QString file;
        QSize boxPixels;
        ShapeAttributes attributes;
        double pixelsPerPoint = 0;
        QString key;
    };

    QHash<QString, QString> m_stamps;
    std::optional<LastShape> m_lastShape;
};
