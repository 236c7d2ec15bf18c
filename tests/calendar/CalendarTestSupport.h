#pragma once

#include "document/QMRFFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRect>

#include <functional>

#include <gtest/gtest.h>

namespace calendartest {

// A one-panel US Letter document (8.5 × 11 inches) at `dpi`.
inline const QLocale unitedStates(QLocale::English, QLocale::UnitedStates);
inline const QLocale germany(QLocale::German, QLocale::Germany);

inline QMRFFile letterDocument(double dpi, bool landscape = false)
{
    QMRFFile document;
    auto& card = document.zedocument.greetingCard;
    card.layoutInch = 1000;
    card.dpi = dpi;
    QMRFFile::GreetingCard::Panel panel;
    panel.layoutWidth = landscape ? 11000 : 8500;
    panel.layoutHeight = landscape ? 8500 : 11000;
    card.panels << panel;
    return document;
}

inline QImage filledImage(QSize size, QColor fill)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The bounding box of the pixels `match` accepts (empty when none do).
inline QRect boundsOf(const QImage& image, const std::function<bool(QRgb)>& match, QRect area = {})
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (match(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A page image laid on white paper.
inline QImage onWhite(const QImage& page)
{
    QImage image = filledImage(page.size(), Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    return image;
}

// The share of pixels whose grey level differs by more than `threshold`; all
// of them for images of different sizes.
inline double differingShare(const QImage& a, const QImage& b, int threshold = 96)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > threshold;
    }
    return double(differing) / (qint64(a.width()) * a.height());
}

// Writes `document` to `path`, making its folders; the path.
inline QString writeDocument(const QString& path, const QMRFFile& document)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*document.serialize());
    return path;
}

// Ink of one pure colour drawn over white: the other two channels fall well
// below white, this one stays high.
inline bool isBlueInk(QRgb p) { return qBlue(p) > 200 && qRed(p) < 225 && qGreen(p) < 225 && qRed(p) == qGreen(p); }
inline bool isRedInk(QRgb p) { return qRed(p) > 200 && qGreen(p) < 200 && qBlue(p) < 200; }
inline bool isGreenInk(QRgb p) { return qGreen(p) > 100 && qRed(p) < 100 && qBlue(p) < 100; }
inline bool isDark(QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }

} // namespace calendartest
