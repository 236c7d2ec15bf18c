#pragma once

#include "browsers/picker/PickerFolderSourceView.h"

// The graphics picker's Photos source: "Select Photos..." opens a file dialog
// on the user's Pictures folder; each picked image (the first 100) is read as
// an insertion reads it and, when it reads, stored byte for byte as "photo-"
// + UUID + its own extension in the library's "Photos" folder, on a worker;
// the last one stored becomes the highlighted photo. Those that do not read
// (no picture, too large, cut short, empty) are refused by their own names
// with the reason (filesRefused), and nothing of them is kept.
// The grid shows every "photo-" file of the folder; one that does not decode
// is an empty cell.
class PhotosSourceView : public PickerFolderSourceView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultSingleClickDelay{100};
    static constexpr int maximumSelection = 100;

    explicit PhotosSourceView(Environment environment = {}, QWidget* parent = nullptr);

    // The dialog's filter: every image type Qt reads here.
    static QString fileDialogFilter();

    void chooseFiles() override;
    // Imports the files (the first 100) as the dialog's choice does.
    void importFiles(const QStringList& paths);

signals:
    // The files of a choice that are not brought in (the user's own paths),
    // each with the reason.
    void filesRefused(const QStringList& paths, const QStringList& reasons);

protected:
    Lister lister() const override;
    bool dropsUnlistedSelection() const override { return true; }
};
