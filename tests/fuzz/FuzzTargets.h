#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// The fuzz targets: one per reader of bytes from outside (documents,
// catalogues, answers of the web service, the clipboard, files others may
// have written into the library or cache folders).
//
// A target's check takes any bytes and returns what went wrong: empty when
// the reader returned a value or refused the bytes with its own error, else
// the fault (a property of the reader that did not hold). Crashes, hangs,
// leaks and sanitizer reports are faults as well; the fuzzer finds those by
// itself. The same checks run in the ordinary tests over each target's seed
// corpus and regression inputs (tests/fuzz/corpus, tests/fuzz/regressions).
struct FuzzTarget {
    const char* name;
    QString (*check)(QByteArrayView bytes);
    // Run once before the first check (folders, an application object).
    void (*setUp)() = nullptr;
};

const std::vector<FuzzTarget>& fuzzTargets();
const FuzzTarget* findFuzzTarget(QByteArrayView name);

// The bytes as a QByteArray without a copy.
inline QByteArray rawBytes(QByteArrayView bytes)
{
    return QByteArray::fromRawData(bytes.data(), bytes.size());
}

namespace fuzz {

QString checkDocumentReader(QByteArrayView bytes);
QString checkKeyedArchive(QByteArrayView bytes);
QString checkCatalogue(QByteArrayView bytes);
void setUpCatalogue();
QString checkBatchAnswer(QByteArrayView bytes);
QString checkServiceAnswer(QByteArrayView bytes);
QString checkSiteCoding(QByteArrayView bytes);
QString checkSiteClipboard(QByteArrayView bytes);
void setUpSiteClipboard();
QString checkSearchText(QByteArrayView bytes);
QString checkBase64(QByteArrayView bytes);
QString checkBackupRecord(QByteArrayView bytes);
QString checkThumbnailStates(QByteArrayView bytes);
QString checkLibraryPath(QByteArrayView bytes);
void setUpLibraryPath();
QString checkSiteArtwork(QByteArrayView bytes);
QString checkImageFile(QByteArrayView bytes);
void setUpSiteArtwork();
QString checkSettingsValues(QByteArrayView bytes);
QString checkRecentDocuments(QByteArrayView bytes);
void setUpSettings();
QString checkDroppedFiles(QByteArrayView bytes);

} // namespace fuzz
