#pragma once

#include "browsers/picker/PickerFolderSourceView.h"

// The graphics picker's Computer source: "Browse Files..." copies image files,
// SVG drawings and PDFs from anywhere into the library's "Computer" folder (a
// taken name gets a counter: Sunset-1.jpg), and the grid shows each of the
// folder's pictures that decodes (a PDF's first page) as a thumbnail fitted
// into 200 × 200. A file that cannot be inserted is refused before it is
// copied, with its reason. A new copy is not highlighted: the highlight stays
// where it was.
class ComputerSourceView : public PickerFolderSourceView {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultSingleClickDelay{300};

    explicit ComputerSourceView(Environment environment = {}, QWidget* parent = nullptr);

    // The open panel's filter: the image types Qt decodes here, in the order
    // JPEG, PNG, GIF, TIFF, HEIC, BMP, WebP, SVG, then PDF.
    static QString fileDialogFilter();

    void chooseFiles() override;
    // Copies the files (as the dialog's choice does) on a worker, then lists
    // the folder again; files already in the folder are not copied again, and
    // files that cannot be inserted are not copied at all but refused.
    void copyFiles(const QStringList& paths);

signals:
    // Files chosen that cannot be inserted, each with its reason; none of
    // them was copied.
    void filesRefused(const QStringList& paths, const QStringList& reasons);

protected:
    Lister lister() const override;
    bool dropsUnlistedSelection() const override { return false; }
};
