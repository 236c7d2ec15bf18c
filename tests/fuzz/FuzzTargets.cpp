/*
 * Keeps the one table that ties each target's name to its check and, where needed, its set-up. The
 * regression test walks the whole table, while the fuzzer's entry point looks up a single name.
 */
#include "FuzzTargets.h"

const std::vector<FuzzTarget>& fuzzTargets()
{
    // Built on the first call and kept until exit, so pointers into it stay valid. An entry
    // without a set-up leaves that pointer null. Two entries share setUpSettings, which therefore
    // runs twice in the regression test.
    static const std::vector<FuzzTarget> targets = {
        {"document_reader", fuzz::checkDocumentReader},
        {"keyed_archive", fuzz::checkKeyedArchive},
        {"catalogue", fuzz::checkCatalogue, fuzz::setUpCatalogue},
        {"batch_answer", fuzz::checkBatchAnswer},
        {"service_answer", fuzz::checkServiceAnswer},
        {"site_coding", fuzz::checkSiteCoding},
        {"site_clipboard", fuzz::checkSiteClipboard, fuzz::setUpSiteClipboard},
        {"search_text", fuzz::checkSearchText},
        {"base64", fuzz::checkBase64},
        {"backup_record", fuzz::checkBackupRecord},
        {"thumbnail_states", fuzz::checkThumbnailStates},
        {"library_path", fuzz::checkLibraryPath, fuzz::setUpLibraryPath},
        {"site_artwork", fuzz::checkSiteArtwork, fuzz::setUpSiteArtwork},
        {"image_file", fuzz::checkImageFile},
        {"settings_values", fuzz::checkSettingsValues, fuzz::setUpSettings},
        {"recent_documents", fuzz::checkRecentDocuments, fuzz::setUpSettings},
        {"dropped_files", fuzz::checkDroppedFiles},
    };
    return targets;
}

const FuzzTarget* findFuzzTarget(QByteArrayView name)
{
    for (const FuzzTarget& target : fuzzTargets()) {
        if (name == QByteArrayView(target.name))
            return &target;
    }
    return nullptr;
}
