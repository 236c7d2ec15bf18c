#pragma once

#include <QObject>

// What the menus of the application show about the editor as a whole, shared
// by every window for the run. Main thread only.
class MenuState : public QObject {
    Q_OBJECT
public:
    MenuState() = default;

    // True while a text site is being edited in place: the Font menu's text
    // commands apply to it and the Edit menu's commands belong to the text.
    bool isTextEditingActive() const { return m_textEditingActive; }
    void setTextEditingActive(bool active);

    // The page shown in the key editor window (from 0), the target of Insert
    // Text and Paste, and that window's number of pages.
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    int totalPages() const { return m_totalPages; }
    void setTotalPages(int pages);

signals:
    void textEditingActiveChanged(bool active);
    void currentPageChanged(int page);
    void totalPagesChanged(int pages);

private:
    bool m_textEditingActive = false;
    int m_currentPage = 0;
    int m_totalPages = 0;
};
