#pragma once

#include "canvas/PageNotes.h"
#include "canvas/PageSource.h"
#include "printing/PrintPage.h"

#include <QList>
#include <QThreadPool>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

// The pages of a print drawn while its sheets are painted, a few at a time:
// a twelve-page calendar at 300 dpi is 400 MB of pixels, so the sheets are
// composed from the pages they need and each page is let go once its sheets
// are done. Pages asked for ahead are drawn on the supply's own workers while
// fewer than `drawAhead` pages are held in all, so drawing keeps pace with the
// printer and memory stays at a few pages whatever the document's length.
//
// Any thread; `page` and `release` from one thread at a time (the printing
// one). The source is called on the workers and on that thread.
class PrintPageSupply {
public:
    PrintPageSupply(PageSource source, double dotsPerInch, int drawAhead = 2);
    // Pages not begun are not drawn; waits for those being drawn.
    ~PrintPageSupply();

    PrintPageSupply(const PrintPageSupply&) = delete;
    PrintPageSupply& operator=(const PrintPageSupply&) = delete;

    double dotsPerInch() const { return m_dotsPerInch; }
    int drawAhead() const { return m_drawAhead; }

    // Starts drawing those of `indices` that are neither drawn nor being
    // drawn, in order, while fewer than drawAhead pages are held.
    void prepare(const QList<int>& indices);
    // The page at `index`: kept until released, waited for while it is being
    // drawn, drawn on the calling thread when it was not begun. Null when it
    // could not be drawn.
    PrintPage page(int index);
    // Lets go of the page; one being drawn is let go when it is done.
    void release(int index);

    // Pages drawn or being drawn and not released.
    int heldPages() const;
    // What the pages were drawn without, when the print keeps it: the
    // failure of a page its source gave no image of names what failed it.
    void setNotes(std::shared_ptr<const PageNotes> notes) { m_notes = std::move(notes); }
    const std::shared_ptr<const PageNotes>& notes() const { return m_notes; }

    // The most pages ever held at once.
    int mostHeldPages() const;
    // Pages whose drawing began, counting a page drawn again after its release.
    int pagesDrawn() const;

private:
    struct Slot {
        bool ready = false;
        bool released = false;
        PrintPage page;
    };
    PrintPage draw(int index) const;
    void noteHeld(); // under m_mutex

    PageSource m_source;
    double m_dotsPerInch = 0;
    int m_drawAhead = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_drawn;
    std::map<int, Slot> m_slots;
    int m_mostHeld = 0;
    int m_drawnCount = 0;
    bool m_stopping = false;
    QThreadPool m_workers;
    std::shared_ptr<const PageNotes> m_notes;
};
