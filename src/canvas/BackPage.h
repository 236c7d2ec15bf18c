#pragma once

#include "canvas/SitePicture.h"
#include "document/QMRFFile.h"

#include <QDate>
#include <QRectF>

#include <optional>

class QPainter;

// The back of a folded card: a white page with our two logos and the rights
// notice, drawn in place of the last panel's own sites.
namespace BackPage {

// Whether `panelIndex`, shown as page `pageIndex`, is the back page: the last
// panel of a folded card of four or more panels, shown as itself.
bool isBackPage(const QMRFFile& document, int panelIndex, qint64 pageIndex);

// The logo PDFs shipped with the program: "last_page_logo" (centre) and
// "quillory_logo" (bottom).
std::optional<SitePicture> logo(const QString& name);

// The notice: the copyright sign, the year of `today` and the maker's name.
QString rightsNotice(const QDate& today);

// Draws the back page over `page` (canvas units); `pointScale` is canvas
// units per point for the fixed gaps and the notice's type size.
void paint(QPainter& painter, const QRectF& page, double pointScale, const QDate& today = QDate::currentDate());

// Where the pieces land, for the painter and its tests.
struct Layout {
    QRectF centreLogo; // where a missing logo's red message stands, across the page
    QRectF bottomLogo;
    QRectF notice;
};
Layout layout(const QRectF& page, double pointScale, const std::optional<QSizeF>& centreLogoSize,
              const std::optional<QSizeF>& bottomLogoSize, double noticeHeight, double messageHeight);

} // namespace BackPage
