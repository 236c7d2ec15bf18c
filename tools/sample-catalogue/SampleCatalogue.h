#pragma once

#include "library/ContentTreeService.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Writes a made-up content catalogue of any size into a folder that the
// content server serves: "Layouts/ContentTree.xml" and its designs, and,
// when asked, the other required files (the Graphics and Blanks catalogues
// and the five basic shapes), so the application's whole start-up can run
// against it.
namespace SampleCatalogue {

struct Options {
    int designs = 100;
    int designsPerCategory = 250;
    int arcEvery = 7;          // every arcEvery-th design bends text along an arc (0: none)
    int payloadBytes = 4096;   // Base64 preview data inside each design, to give it a real size
    bool requiredFiles = true; // also write the Graphics and Blanks catalogues and the basic shapes
};

struct Catalogue {
    QList<DesignReference> designs;      // in catalogue order, as allDesignFiles lists them
    QSet<QString> arcTextDesignIDs;
    QHash<QString, QString> searchTexts; // design path -> search text as a reader decodes it
    qint64 designBytes = 0;              // the designs' own sum
};

// Writes the catalogue under `contentRoot`; returns what was written. An
// empty list of designs means the folder could not be written.
Catalogue write(const QString& contentRoot, const Options& options);

// One design document in the saved single-line form: four panels of a
// greeting card, a few sites, optionally one with arc text, and the search
// text (escaped) in its properties.
QByteArray designDocument(const QString& id, bool arcText, const QString& searchText, int payloadBytes);

// A one-page PDF with a filled square; stands in for basic-shape artwork.
QByteArray shapePDF();

} // namespace SampleCatalogue
