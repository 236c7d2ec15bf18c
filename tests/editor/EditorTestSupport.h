#pragma once

#include "document/QMRFFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testeditor {

using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

// A card of `panels` pages of `width` × `height` layout units, each with
// `sitesPerPanel` graphic sites and a stored page thumbnail.
inline QMRFFile makeCard(int panels, double dpi, double layoutInch, double width, double height,
                         int sitesPerPanel = 0)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.dpi = dpi;
    card.layoutInch = layoutInch;
    for (int p = 0; p < panels; ++p) {
        Panel panel;
        panel.layoutWidth = width;
        panel.layoutHeight = height;
        for (int s = 0; s < sitesPerPanel; ++s) {
            Site site;
            site.type = 512;
            site.siteUUID = QStringLiteral("site-%1-%2").arg(p).arg(s);
            site.placement.length = width / 10;
            site.placement.breadth = height / 10;
            panel.sites.append(site);
        }
        panel.siteCount = panel.sites.size();
        card.panels.append(panel);
        QImage preview(24, 32, QImage::Format_RGB32);
        preview.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        preview.save(&buffer, "PNG");
        QMRFFile::Resource::Thumbnail thumbnail;
        thumbnail.id = p;
        thumbnail.image.id = p;
        thumbnail.image.text = Base64Text::fromBytes(png);
        file.zedocument.resource.thumbnails.append(thumbnail);
    }
    card.panelCount = card.panels.size();
    return file;
}

inline void writeDocument(const QString& path, const QMRFFile& document)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*document.serialize());
}

} // namespace testeditor
