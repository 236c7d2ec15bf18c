#pragma once

#include "document/QMRFFile.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// Where a site stands in its document: panel index and site index, from 0.
struct SiteLocation {
    int panelIndex = 0;
    int siteIndex = 0;
    bool operator==(const SiteLocation&) const = default;
};

// The first site, panels in order and then sites in order, whose siteUUID is
// `id`. A site without siteUUID never matches.
std::optional<SiteLocation> locateSite(const QString& id, const QMRFFile& document);

// Whether the site at `at` in `document` is there and has siteUUID `id`: a
// place remembered from an earlier look may be stale once the document
// changes beside whoever kept it.
bool siteStandsAt(const QMRFFile& document, const SiteLocation& at, const QString& id);

// Where each siteUUID of `document` stands, as locateSite finds it: for a
// caller that looks up many ids at once.
QHash<QString, SiteLocation> siteLocations(const QMRFFile& document);

// Every siteUUID the sites of `document` carry, an empty one too (as
// siteLocations has it).
QSet<QString> siteIDs(const QMRFFile& document);

// A panel index valid for `document`: `index` when it names a panel, else the
// last panel; 0 without a document or without panels. `index` is 0 or more.
int clampPanelIndex(int index, const QMRFFile* document);
