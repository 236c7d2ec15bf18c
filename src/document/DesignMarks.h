#pragma once

#include "document/QMRFFile.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

// What tells a design of the catalogue apart, read from its file once and
// compared without it: its kind of project and page sizes, its search words,
// a digest of its first page's picture and the ids of its objects. A design
// holding the same words, the same picture or one of the same objects on
// pages of the same kind and sizes is a copy of it.
struct DesignMarks {
    ProjectType projectType = ProjectType::posterSign;
    QList<QSizeF> pageSizes;
    QString words;
    // Empty when the design keeps no picture of its first page.
    QByteArray pictureDigest;
    // The non-empty ids of its sites.
    QSet<QString> siteIDs;

    static DesignMarks of(const QMRFFile& design);
    // Whether `copy` holds what makes it this design: the same kind of
    // project on pages of the same sizes, and something of this design's own
    // that a user would not make again by chance.
    bool madeCopy(const DesignMarks& copy) const;
};

// The design files (*.qmrf) below `folder`, in the order of their paths, so
// that whatever is decided from them is decided alike on every run.
QStringList designFilesBelow(const QString& folder);

// A design of a folder and its marks.
struct MarkedDesign {
    QString path;
    DesignMarks marks;
};
