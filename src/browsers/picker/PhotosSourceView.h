#pragma once

#include "browsers/picker/PickerFolderSourceView.h"

// The graphics picker's Photos source: "Select Photos..." opens a file dialog
// on the user's Pictures folder; each picked image (the first 100) is stored
// byte for byte as "photo-" + UUID + ".jpg" in the library's "Photos" folder,
// on a worker, and becomes the highlighted photo when its write finishes.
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

protected:
    Lister lister() const override;
    bool dropsUnlistedSelection() const override { return true; }
};
