/*
 * Builds, stores and compares the cards that the editor tests work on. makeCard gives a regular
 * document in memory whose sizes follow from its arguments, so that a test can change single
 * fields and work out the expected result by hand. writeDocument puts such a document on disk in
 * its serialized form, and sameCard checks two documents field by field and says where they first
 * differ.
 */
#pragma once

#include "QStringPrinter.h"

#include "document/QMRFFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>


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
            // Ids are unique within a card but repeat from one makeCard call to the next, so sites
            // of two cards can share an id.
            site.siteUUID = QStringLiteral("site-%1-%2").arg(p).arg(s);
            // A tenth of the page each way: a page of 4250 × 5500 gets sites of 425 × 550. The
            // pivot is left at its default.
            site.placement.length = width / 10;
            site.placement.breadth = height / 10;
            panel.sites.append(site);
        }
        // Counted once here; sites that a test appends later do not change it.
        panel.siteCount = panel.sites.size();
        card.panels.append(panel);
        // The preview is 24 × 32 whatever the page's size, so its proportions say nothing about
        // the page.
        QImage preview(24, 32, QImage::Format_RGB32);
        preview.fill(Qt::white);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        preview.save(&buffer, "PNG");
        QMRFFile::Resource::Thumbnail thumbnail;
        // The thumbnail and its image both carry the page's index as id, counted from 0.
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
    // ASSERT_TRUE needs a function that returns void. A failed open ends only this helper, and the
    // calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*document.serialize());
}

// The same card: its units and page count, every page's size and every field
// of every site (sites compare only their ids with ==).
inline ::testing::AssertionResult sameCard(const QMRFFile& a, const QMRFFile& b)
{
    const auto& x = a.zedocument.greetingCard;
    const auto& y = b.zedocument.greetingCard;
    // panelCount is stored apart from the list, so both are compared. Equal list sizes are also
    // what lets the loop below index both cards with p. The numbers must match exactly, without a
    // tolerance.
    if (x.layoutInch != y.layoutInch || x.dpi != y.dpi || x.panelCount != y.panelCount
        || x.panels.size() != y.panels.size())
        return ::testing::AssertionFailure() << "the card's units or page count differ";
    for (qsizetype p = 0; p < x.panels.size(); ++p) {
        const Panel& one = x.panels[p];
        const Panel& other = y.panels[p];
        if (one.layoutWidth != other.layoutWidth || one.layoutHeight != other.layoutHeight)
            return ::testing::AssertionFailure() << "page " << p << " is " << one.layoutWidth << " x "
                                                 << one.layoutHeight << ", not " << other.layoutWidth << " x "
                                                 << other.layoutHeight;
        if (one.sites.size() != other.sites.size())
            return ::testing::AssertionFailure() << "page " << p << " has another number of sites";
        for (qsizetype s = 0; s < one.sites.size(); ++s) {
            // The message prints only length and pivot.x; if those agree, the difference is in
            // another field of the site.
            if (!one.sites[s].hasSameFields(other.sites[s]))
                return ::testing::AssertionFailure()
                       << "site " << s << " of page " << p << " differs: length " << one.sites[s].placement.length
                       << " / " << other.sites[s].placement.length << ", pivot.x " << one.sites[s].placement.pivot.x
                       << " / " << other.sites[s].placement.pivot.x;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace testeditor
