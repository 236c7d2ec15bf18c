#pragma once

#include "document/QMRFFile.h"

#include <QList>
#include <QPair>

#include <gtest/gtest.h>

// A design as the document writer saves it: one panel with these sites
// (site type, angle range), and a blank second panel, both five by seven
// inches.
inline QByteArray savedDesign(const QList<QPair<qint64, double>>& sites)
{
    QMRFFile document;
    QMRFFile::GreetingCard::Panel panel;
    panel.layoutWidth = 5 * document.zedocument.greetingCard.layoutInch;
    panel.layoutHeight = 7 * document.zedocument.greetingCard.layoutInch;
    for (const auto& [type, angle] : sites) {
        QMRFFile::GreetingCard::Panel::Site site;
        site.type = type;
        site.placement.angleRange = angle;
        panel.sites.append(site);
    }
    panel.siteCount = panel.sites.size();
    QMRFFile::GreetingCard::Panel blank;
    blank.layoutWidth = panel.layoutWidth;
    blank.layoutHeight = panel.layoutHeight;
    document.zedocument.greetingCard.panels = {panel, blank};
    document.zedocument.greetingCard.panelCount = 2;
    const auto bytes = document.serialize();
    EXPECT_TRUE(bytes.hasValue());
    return bytes.hasValue() ? bytes.value() : QByteArray();
}
