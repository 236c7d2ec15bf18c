#pragma once

#include <QLineEdit>
#include <QMargins>

class QAction;
class QHBoxLayout;

// The search box above a catalogue grid: a magnifier, the text with the
// prompt as placeholder, and a clear button "Clear search text" shown while
// the text is not empty; a fixed width, padded, on a rounded text background.
// It keeps no state of its own: owners follow textChanged, once per edit.
class SearchFieldView : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int padding = 8;
    static constexpr double cornerRadius = 8.0;

    // The browsers and pickers pass "Search" and 250.
    explicit SearchFieldView(const QString& prompt = QStringLiteral("Search"), int width = 250,
                             QWidget* parent = nullptr);

    QAction* clearAction() const { return clear_; }

    // The search row of a browser or picker: the field, then a stretch.
    static QHBoxLayout* row(SearchFieldView* field, const QMargins& margins = QMargins(12, 12, 12, 12));

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAction* clear_ = nullptr;
};
