/*
 * Builds QMRFFile values in code, with no file read. makeDocument fills a greeting card panel by
 * panel with sites from makeSite, and takes the bytes of its thumbnails and embedded images from
 * base64Of; largeDocument keeps one such card for the whole process. letterDesign stands apart: it
 * gives blank pages for a caller to fill. The contents depend on the arguments alone, so changing
 * a seed, a formula or a count changes what the benchmarks measure.
 */
#pragma once

// The designs the benchmarks read, write and save: made in memory from fixed
// seeds, so every run and every benchmark works on the same bytes.

#include "document/QMRFFile.h"
#include "platform/RichText.h"

#include <QColor>
#include <QRandomGenerator>

namespace benchdesigns {

using Panel = QMRFFile::GreetingCard::Panel;
using Site = Panel::Site;

// The seed fixes the sequence, so equal arguments give equal bytes. Random bytes also leave a
// compressor little to gain.
inline Base64Text base64Of(int bytes, quint32 seed)
{
    // The array starts uninitialised and is filled in whole 4-byte words, so `bytes` has to be a
    // multiple of 4 for the result to be repeatable: 750,000 bytes are 187,500 words.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return Base64Text::fromBytes(data);
}

// The index alone picks the kind of site, in turn: of 50 sites on a panel, 13 each are of the
// first two kinds and 12 each of the last two.
inline Site makeSite(int panel, int index)
{
    Site site;
    site.siteUUID = QStringLiteral("BENCH-%1-%2").arg(panel).arg(index);
    site.placement.length = 300 + index;
    site.placement.breadth = 120.5;
    site.placement.pivot = {1024.25 + index, 700.0 - index};
    // Evaluated left to right, so the angle cycles through 0 to 9 in steps of 1.5: index 8 gives 8
    // % 7 = 1, then 1.5.
    site.placement.baselineAngle = index % 7 * 1.5;
    site.placement.type = 1;
    site.crop = {0.0, 0.125, 0.0, 1e-05};
    switch (index % 4) {
    case 0: {
        site.type = 8;
        site.status = 4104;
        site.alignment = 2;
        RichText::Attributes title = RichText::defaultAttributes();
        title.bold = true;
        title.size = 28;
        title.foreground = QColor(200, 30, 60);
        const QString text = QStringLiteral("Happy birthday & many happy returns, number %1").arg(index);
        // The first run covers the 14 characters of "Happy birthday" and the second the rest, so
        // the runs meet without a gap; a change to the wording must move both 14s.
        site.keyedData = RichText(text, QList<RichText::Run>{{0, 14, title},
                                                             {14, int(text.size()) - 14, RichText::defaultAttributes()}});
        break;
    }
    case 1:
        site.type = 512;
        site.status = 4608;
        site.category = 12;
        site.miscGraphicName = QStringLiteral("Balloons & confetti %1").arg(index);
        site.miscGraphicFile = QStringLiteral("balloons-%1.pdf").arg(index);
        site.originalPath = QStringLiteral("Graphics/Party/balloons-%1.pdf").arg(index);
        site.refType = 1;
        break;
    case 2:
        site.type = 2560;
        site.status = 2560;
        site.photoPath = QStringLiteral("photos/beach %1.jpg").arg(index);
        site.photoUUID = QStringLiteral("PHOTO-%1-%2").arg(panel).arg(index);
        site.photoCrc = 305419896;
        site.photoPlacement = Site::PhotoPlacement{{-4.5, 12.0}, 1.75, 90.0};
        break;
    default:
        site.type = 1024;
        site.status = 1024;
        site.outlineThickness = 2.5;
        site.fillColor = Site::FillColor{1.0, 0.5, 0.0, 1.0};
        site.outlineColor = Site::OutlineColor{0.0, 0.0, 0.25, 0.75};
        break;
    }
    return site;
}

inline QMRFFile makeDocument(int panels, int sitesPerPanel, int images, int imageBytes, int thumbnailBytes)
{
    QMRFFile file;
    auto& doc = file.zedocument;
    doc.modelType = ModelType::greetingCard;
    doc.greetingCard.projectType = ProjectType::greetingCard;
    doc.greetingCard.cardType = CardType::tallTopCard;
    doc.greetingCard.panelCount = panels;
    doc.exProps.dict = {QStringLiteral("searchText"), QStringLiteral("birthday balloons")};
    for (int p = 0; p < panels; ++p) {
        // Thumbnail seeds start at 1000 and image seeds at 0, so the two share no seed up to 1,000
        // images.
        doc.resource.thumbnails.append({{p + 1, base64Of(thumbnailBytes, 1000 + p)}, p + 1});
        Panel panel;
        panel.layoutWidth = 2048;
        panel.layoutHeight = 2731;
        for (int s = 0; s < sitesPerPanel; ++s)
            panel.sites.append(makeSite(p, s));
        // Taken from the list once it is filled, so that the stored count agrees with it.
        panel.siteCount = panel.sites.size();
        doc.greetingCard.panels.append(panel);
    }
    doc.resource.graphicData.dataCount = images;
    for (int i = 0; i < images; ++i) {
        doc.resource.graphicData.entries.append({QStringLiteral("RES-%1").arg(i), 12, base64Of(imageBytes, i),
                                                 QStringLiteral("Graphics/Party/image %1.png").arg(i)});
    }
    return file;
}

// An empty Letter design of `pages` pages: 8.5 by 11 inches at 1000 layout
// units an inch, drawn at 300 dpi.
inline QMRFFile letterDesign(int pages = 1)
{
    QMRFFile file;
    auto& card = file.zedocument.greetingCard;
    card.dpi = 300;
    card.layoutInch = 1000;
    for (int i = 0; i < pages; ++i) {
        Panel panel;
        panel.layoutWidth = 8500;
        panel.layoutHeight = 11000;
        card.panels.append(panel);
    }
    card.panelCount = pages;
    return file;
}

// The large design: 40 panels, 2,000 sites, 40 images of 750 kB (30 MB of
// image bytes), 42.7 MB of file. Built on first use only, so that listing
// the cases makes nothing.
inline const QMRFFile& largeDocument()
{
    // Later calls return this same object, so a benchmark that edits the design needs a copy of
    // its own.
    static const QMRFFile file = makeDocument(40, 50, 40, 750 * 1000, 16 * 1000);
    return file;
}

} // namespace benchdesigns
