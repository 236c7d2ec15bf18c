#include "canvas/BackPage.h"

#include "canvas/PaintText.h"
#include "document/ProjectType.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>

namespace BackPage {

namespace {

constexpr double logoWidthShare = 0.22;
constexpr double gapUnderBottomLogo = 15.0; // points
constexpr double gapUnderNotice = 45.0;     // points
constexpr double noticeSize = 10.0;         // points
constexpr double messageSize = 13.0;        // points

QString centreLogoName() { return QStringLiteral("last_page_logo"); }
QString bottomLogoName() { return QStringLiteral("quillory_logo"); }

std::optional<QSizeF> logoSize(const std::optional<SitePicture>& logo, double width)
{
    if (!logo || logo->pdfPageSize.isEmpty())
        return std::nullopt;
    return QSizeF(width, width * logo->pdfPageSize.height() / logo->pdfPageSize.width());
}

void paintLogo(QPainter& painter, const SitePicture& logo, const QRectF& box)
{
    // The logo's page is opaque white where the artwork leaves it empty.
    painter.fillRect(box, Qt::white);
    paintPictureStretched(painter, logo, box);
}

} // namespace

bool isBackPage(const QMRFFile& document, int panelIndex, qint64 pageIndex)
{
    const qsizetype count = document.zedocument.greetingCard.panels.size();
    return ProjectTypes::isFoldedCard(document.zedocument.greetingCard.projectType) && count >= 4 && panelIndex == count - 1 && pageIndex == panelIndex;
}

std::optional<SitePicture> logo(const QString& name)
{
    QFile file(QStringLiteral(":/back-page/") + name + QStringLiteral(".pdf"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SitePicture::fromBytes(file.readAll());
}

QString rightsNotice(const QDate& today)
{
    return QStringLiteral("\u00A9 %1 Tallowby Works. All rights reserved.").arg(today.toString(QStringLiteral("yyyy")));
}

Layout layout(const QRectF& page, double pointScale, const std::optional<QSizeF>& centreLogoSize,
              const std::optional<QSizeF>& bottomLogoSize, double noticeHeight, double messageHeight)
{
    const double centreHeight = centreLogoSize ? centreLogoSize->height() : messageHeight;
    const double bottomHeight = bottomLogoSize ? bottomLogoSize->height() : messageHeight;
    const double bottomGap = bottomLogoSize ? gapUnderBottomLogo * pointScale : 0.0;
    const double fixed = centreHeight + bottomHeight + bottomGap + noticeHeight + gapUnderNotice * pointScale;
    // The two flexible spaces share what is left: above the centre logo, and
    // between it and the block at the foot of the page.
    const double space = std::max(0.0, page.height() - fixed) / 2;

    // A logo is centred at its width; a message in its place spans the page.
    auto place = [&page](const std::optional<QSizeF>& logo, double top, double height) {
        if (logo)
            return QRectF(page.center().x() - logo->width() / 2, top, logo->width(), logo->height());
        return QRectF(page.left(), top, page.width(), height);
    };
    Layout result;
    double y = page.top() + space;
    result.centreLogo = place(centreLogoSize, y, centreHeight);
    y += centreHeight + space;
    result.bottomLogo = place(bottomLogoSize, y, bottomHeight);
    y += bottomHeight + bottomGap;
    result.notice = QRectF(page.left(), y, page.width(), noticeHeight);
    return result;
}

void paint(QPainter& painter, const QRectF& page, double pointScale, const QDate& today)
{
    painter.save();
    painter.fillRect(page, Qt::white);
    const std::optional<SitePicture> centre = logo(centreLogoName());
    const std::optional<SitePicture> bottom = logo(bottomLogoName());
    const double logoWidth = logoWidthShare * page.width();
    const QFont noticeFont = PaintText::fontOfSize(painter, noticeSize * pointScale);
    const QFont messageFont = PaintText::fontOfSize(painter, messageSize * pointScale);
    const std::optional<QSizeF> centreSize = logoSize(centre, logoWidth);
    const std::optional<QSizeF> bottomSize = logoSize(bottom, logoWidth);
    // Measured on the device painted: the fonts' sizes are worked out for
    // its resolution, and a line measured at the screen's would be too
    // short on a 300-dpi page, which drawText then clips the text to.
    QPaintDevice* device = painter.device();
    const auto lineHeight = [device](const QFont& font) {
        return device ? QFontMetricsF(font, device).height() : QFontMetricsF(font).height();
    };
    const Layout where = layout(page, pointScale, centreSize, bottomSize, lineHeight(noticeFont),
                                lineHeight(messageFont));

    painter.setFont(messageFont);
    painter.setPen(Qt::red);
    if (centreSize)
        paintLogo(painter, *centre, where.centreLogo);
    else
        painter.drawText(where.centreLogo, Qt::AlignCenter, QStringLiteral("Error loading center logo"));
    if (bottomSize)
        paintLogo(painter, *bottom, where.bottomLogo);
    else
        painter.drawText(where.bottomLogo, Qt::AlignCenter, QStringLiteral("Error loading bottom logo"));

    painter.setFont(noticeFont);
    painter.setPen(Qt::black);
    painter.drawText(where.notice, Qt::AlignCenter, rightsNotice(today));
    painter.restore();
}

} // namespace BackPage
