#pragma once

#include "printing/PrintPage.h"
#include "printing/PrintRouting.h"
#include "printing/PrintSettings.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FormatButton;
class PrintManager;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

// The content of the layout options window: the options for the kind of
// document on the left (paper, orientation; print format and fold type of a
// four-page card; the label grid of a label), Cancel and Print... below them,
// and on the right a preview of what will print. Every control reads and
// writes the print manager's settings directly, so a choice stays in force
// after Cancel as well.
class PrintLayoutView : public QWidget {
    Q_OBJECT
public:
    PrintLayoutView(QList<PrintPage> pages, PrintLayoutKind kind, PrintManager& printManager,
                    std::function<void()> onCancel, std::function<void()> onPrint, QWidget* parent = nullptr);
    ~PrintLayoutView() override;

    PrintLayoutKind cardType() const { return m_kind; }

    // Makes the preview anew from the current settings; the label grid is
    // worked out again from the first page first. Runs when the view is
    // first shown and after every change of the print format, fold type,
    // paper size, orientation or "Fill to End of Page". The drawing runs on
    // a worker thread; the latest request's picture is the one shown.
    void refreshPreview();

    void calculateLabelLayout(QSizeF size);
    // Choosing single fold also shows the top fold, quarter fold the side fold.
    void selectPrintFormat(PrintFormat format);
    void selectFoldType(FoldType foldType);

    const QImage& previewImage() const { return m_previewImage; }
    // What the window says of "Actual size" on the paper chosen: empty when
    // the pages print at their own size.
    QString actualSizeNote() const;
    bool isGeneratingPreview() const { return m_isGeneratingPreview; }

    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* printButton() const { return m_printButton; }

signals:
    // The preview pane changed: generation began or a picture (or none) arrived.
    void previewStateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PreviewSource;
    class PreviewPanel;

    void buildOptions(QWidget* column);
    void syncFromSettings();
    void previewReady(int generation, const QImage& image);

    QList<PrintPage> m_pages;
    PrintLayoutKind m_kind;
    PrintManager& m_printManager;
    std::function<void()> m_onCancel;
    std::function<void()> m_onPrint;

    QImage m_previewImage;
    bool m_isGeneratingPreview = false;
    bool m_shownOnce = false;
    int m_generation = 0;
    std::shared_ptr<PreviewSource> m_previewSource;

    QButtonGroup* m_paperGroup = nullptr;
    QButtonGroup* m_orientationGroup = nullptr;
    // A four-page card's pages as large as fit their parts, or at their own size.
    QButtonGroup* m_foldScaleGroup = nullptr;
    // Says, before printing, that "Actual size" shrinks the pages on this paper.
    QLabel* m_actualSizeNote = nullptr;
    FormatButton* m_singleFold = nullptr;
    FormatButton* m_quarterFold = nullptr;
    FormatButton* m_topFold = nullptr;
    FormatButton* m_sideFold = nullptr;
    QLabel* m_foldCaption = nullptr;
    QLabel* m_rowsValue = nullptr;
    QLabel* m_columnsValue = nullptr;
    QCheckBox* m_fillToEnd = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_printButton = nullptr;
    PreviewPanel* m_previewPanel = nullptr;
};
