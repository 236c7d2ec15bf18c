#pragma once

#include <QString>

#include <optional>

class QWidget;

// The dialogs of an editor window's file operations: Qt's own file dialog
// (never the desktop's native one) and the window-modal revert sheet. One
// provider for every window; tests put one of their own in its place.
class EditorFileDialogs {
public:
    virtual ~EditorFileDialogs() = default;

    // Asks for a file to save under, window-modal on `window`: the dialog
    // `title` with `message` in it, starting in `folder` with `name` offered,
    // limited to `filter`. None when cancelled.
    virtual std::optional<QString> chooseSaveFile(QWidget* window, const QString& title, const QString& message,
                                                  const QString& folder, const QString& name,
                                                  const QString& filter);
    // Asks, window-modal on `window`, whether to replace files that are
    // there already: `question` with `informative` beside it. True for "Replace".
    virtual bool confirmReplace(QWidget* window, const QString& question, const QString& informative);
    // The revert sheet on `window`: true when the answer is "Revert".
    virtual bool confirmRevert(QWidget* window, const QString& designName);
    // Asks, window-modal on `window`, before a save writes over the design's
    // file that was changed by someone else since it was opened or saved:
    // true for "Save Anyway".
    virtual bool confirmSaveOverChangedFile(QWidget* window, const QString& designName);

    // "Revert to the last saved version of "NAME"?"
    static QString revertMessage(const QString& designName);
    static QString revertInformativeText();
    // "The file of "NAME" has been changed since you opened or saved it."
    static QString changedFileMessage(const QString& designName);
    static QString changedFileInformativeText();

    // The provider every window uses unless told otherwise.
    static EditorFileDialogs& standard();
};
