#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QMessageBox;
class QWidget;

// The one alert style of the application: the short title as the window
// title, a text naming the item, the reason below, one "OK" button. Shown
// without blocking (window-modal on `parent` when there is one) and deleted
// once answered.
struct EditorAlerts {
    static QMessageBox* show(QWidget* parent, const QString& title, const QString& text, const QString& reason);
    // The same with the information icon, for news that is no failure.
    static QMessageBox* inform(QWidget* parent, const QString& title, const QString& text, const QString& detail);

    // "Cannot Open Document" / The document "NAME" could not be opened.
    static QMessageBox* cannotOpenDocument(QWidget* parent, const QString& path, const QString& reason);
    // One alert for the documents of one batch that could not be opened
    // (path, reason): as above for one; "N documents could not be opened."
    // with each name and reason listed for several. Null when none failed.
    static QMessageBox* cannotOpenDocuments(QWidget* parent, const QList<QPair<QString, QString>>& failures);
    // "Cannot Insert Picture" / The picture "NAME" could not be inserted.
    static QMessageBox* cannotInsertPicture(QWidget* parent, const QString& path, const QString& reason);
    // "Picture Inserted" / The picture "NAME" was inserted: `note` says what
    // of it was taken (one page of a PDF of several).
    static QMessageBox* pictureInsertedWithNote(QWidget* parent, const QString& path, const QString& note);
    // "Save Failed" / The document "NAME" could not be saved.
    static QMessageBox* saveFailed(QWidget* parent, const QString& name, const QString& reason);
};
