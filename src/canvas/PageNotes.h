#pragma once

#include "canvas/PageSource.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

// What the pages of one print or export were drawn without, page by page, as
// their source tells it (a piece in hand that could not be drawn fails its
// page, and the page is told with it): the alert of a failed page names the
// objects that failed it and why, as the log does. Any thread.
class PageNotes {
public:
    // A page source's report of a piece: kept in `notes`, then passed on to `next`.
    static std::function<void(int pageIndex, const QString& piece)> recorder(
        std::shared_ptr<PageNotes> notes, std::function<void(int pageIndex, const QString& piece)> next = {})
    {
        return [notes = std::move(notes), next = std::move(next)](int pageIndex, const QString& piece) {
            if (notes)
                notes->note(pageIndex, piece);
            if (next)
                next(pageIndex, piece);
        };
    }

    void note(int pageIndex, const QString& piece)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_notes.contains({pageIndex, piece}))
            m_notes.append({pageIndex, piece});
    }
    // A page (from 0) its source gave no image of.
    void pageFailed(int pageIndex)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_failed.contains(pageIndex))
            m_failed.append(pageIndex);
    }
    // `source` telling `notes` of each page it gives no image of.
    static PageSource watched(PageSource source, std::shared_ptr<PageNotes> notes)
    {
        if (!source || !notes)
            return source;
        return [source = std::move(source), notes = std::move(notes)](int pageIndex, double dotsPerInch) {
            QImage image = source(pageIndex, dotsPerInch);
            if (image.isNull())
                notes->pageFailed(pageIndex);
            return image;
        };
    }

    // "Page 2 could not be drawn: panel 1, site 0: shape "Hearts.pdf":
    // Failed to render PDF", a line a piece, for the pages (from 0) of
    // `pageIndices` in their order; empty when none of them was told.
    QString about(const QList<int>& pageIndices) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList lines;
        for (int page : pageIndices) {
            for (const auto& [index, piece] : m_notes) {
                if (index == page)
                    lines << QStringLiteral("Page %1 could not be drawn: %2").arg(page + 1).arg(piece);
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
    // The same for the pages told failed, in page order.
    QString aboutFailedPages() const
    {
        QList<int> failed;
        {
            QMutexLocker lock(&m_mutex);
            failed = m_failed;
        }
        std::sort(failed.begin(), failed.end());
        return about(failed);
    }

private:
    mutable QMutex m_mutex;
    QList<std::pair<int, QString>> m_notes;
    QList<int> m_failed;
};
