#pragma once

#include "library/ContentCategory.h"
#include "library/ContentFile.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

class NotificationCenter;

// The one enlarged preview of the run: turns the show and hide requests of
// the bus into state that every open design browser and design creator shows
// over itself, so closing it in one window closes it in all.
//
// A show request carries four values: "contentFile", "category",
// "thumbnailItem" and "contentType" (the catalogue the item comes from); one
// missing or of another type changes nothing. The item values are replaced
// together and never cleared; closing resets only whether it is active.
// Both requests take effect on a later turn of the main loop. Main thread.
class ThumbnailPreviewManager : public QObject {
    Q_OBJECT
public:
    // `center` must outlive the manager.
    explicit ThumbnailPreviewManager(NotificationCenter& center, QObject* parent = nullptr);
    ~ThumbnailPreviewManager() override;

    bool isActive() const { return m_active; }
    const std::optional<ContentFile>& contentFile() const { return m_contentFile; }
    const std::optional<ContentCategory>& category() const { return m_category; }
    const std::optional<ThumbnailItem>& thumbnailItem() const { return m_item; }
    ContentType contentType() const { return m_type; }
    // Active with all of its item values: what the windows show.
    bool isShowing() const { return m_active && m_contentFile && m_category && m_item; }

    // Closes the preview at once, in every window.
    void closePreview();

    // The show request's values, as the cells post them.
    static QVariantMap showRequest(const ContentFile& file, const ContentCategory& category,
                                   const ThumbnailItem& item, ContentType type);

signals:
    // Anything published changed; `reopened` when a show request replaced
    // the item (the windows start a new preview).
    void changed(bool reopened);

private:
    void handleShow(const QVariantMap& userInfo);
    void handleHide();

    NotificationCenter& m_center;
    bool m_active = false;
    std::optional<ContentFile> m_contentFile;
    std::optional<ContentCategory> m_category;
    std::optional<ThumbnailItem> m_item;
    ContentType m_type = ContentType::layouts;
};
