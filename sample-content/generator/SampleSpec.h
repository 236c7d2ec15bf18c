#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <variant>

// What a sample design holds, in inches from the top-left corner of its page.
// The generator draws previews from it and turns it into a document.

struct TextRun {
    QString text;
    QString family;   // e.g. "Helvetica"
    QString fontName; // PostScript name, e.g. "Helvetica-Bold"
    double size = 12; // points
    QColor color = Qt::black;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum class TextAlignment { left = 0, right = 1, center = 2 };

struct TextItem {
    QList<TextRun> runs;
    TextAlignment alignment = TextAlignment::center;
    QRectF box;
    double arcRange = 0; // radians; text bent along an arc when above 0
};

// One of the five basic shapes, by its file name without ".pdf".
struct ShapeItem {
    QString shape;
    QRectF box;
    QColor fill;
    QColor outline;
    double outlineWidth = 0; // points
};

// Clip art of the Graphics catalogue, by its path below "Graphics" (e.g.
// "Clip Art/Celebrations/Balloon.png"); embedded in the document, or
// referenced in the library.
struct GraphicItem {
    QString libraryPath;
    bool embedded = true;
    QRectF box;
};

// A photo frame of the Graphics catalogue (by name, e.g. "Gold") holding one
// of the generated photos (by name, e.g. "Meadow").
struct FrameItem {
    QString frame;
    QString photo;
    QRectF box;
};

using DesignItem = std::variant<TextItem, ShapeItem, GraphicItem, FrameItem>;

struct SamplePanel {
    QList<DesignItem> items;
};

struct SampleDesign {
    QString categoryPath;  // e.g. "Greeting Cards/Birthday"
    QString fileName;      // e.g. "Balloons.qmrf"
    QString modelType;     // four-letter code, e.g. "ZEGC"
    QString projectType;   // raw value, e.g. "Greeting Card"
    int cardType = 0;
    QSizeF pageSize;       // inches
    QList<SamplePanel> panels;
    QString searchText;
    // Drawn over the first page in the design's pictures only (its catalogue
    // thumbnail and stored previews), never into the document: the grid of a
    // blank calendar, which the application draws itself.
    QList<DesignItem> pictureOnly;
};
