/*
 * Turns the bus's show and hide notifications into one shared preview state and tells listeners
 * when it changes. A show request is checked value by value, then applied on a later turn of the
 * event loop; a hide request waits the same way, while closePreview acts at once. Each of them
 * ends in the changed signal, whose argument is true just for a show.
 */
#include "browsers/ThumbnailPreviewManager.h"

#include "editing/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QTimer>

namespace {

template <typename T>
std::optional<T> typed(const QVariantMap& userInfo, const QString& key)
{
    const auto it = userInfo.constFind(key);
    // The type has to match exactly: QVariant's value() would otherwise convert, or hand back a
    // default-made T, and a malformed request would pass as a real one.
    if (it == userInfo.constEnd() || it->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return it->value<T>();
}

} // namespace

ThumbnailPreviewManager::ThumbnailPreviewManager(NotificationCenter& center, QObject* parent)
    : QObject(parent), m_center(center)
{
    center.addObserver(NotificationNames::showThumbnailPreview, this,
                       [this](const Notification& note) { handleShow(note.userInfo); });
    center.addObserver(NotificationNames::hideThumbnailPreview, this, [this](const Notification&) { handleHide(); });
}

ThumbnailPreviewManager::~ThumbnailPreviewManager()
{
    m_center.removeObserver(this);
}

QVariantMap ThumbnailPreviewManager::showRequest(const ContentFile& file, const ContentCategory& category,
                                                 const ThumbnailItem& item, ContentType type)
{
    return {{QStringLiteral("contentFile"), QVariant::fromValue(file)},
            {QStringLiteral("category"), QVariant::fromValue(category)},
            {QStringLiteral("thumbnailItem"), QVariant::fromValue(item)},
            {QStringLiteral("contentType"), QVariant::fromValue(type)}};
}

void ThumbnailPreviewManager::handleShow(const QVariantMap& userInfo)
{
    const auto file = typed<ContentFile>(userInfo, QStringLiteral("contentFile"));
    const auto category = typed<ContentCategory>(userInfo, QStringLiteral("category"));
    const auto item = typed<ThumbnailItem>(userInfo, QStringLiteral("thumbnailItem"));
    const auto type = typed<ContentType>(userInfo, QStringLiteral("contentType"));
    // A graphic has no panels: only designs and blanks are previewed.
    if (!file || !category || !item || !type || *type == ContentType::graphics)
        return;
    // After the event that posted the request has been handled.
    QTimer::singleShot(0, this, [this, file, category, item, type] {
        // The values are stored before the signal goes out, so a slot reading the getters sees one
        // request's set and not a mix of two.
        m_contentFile = file;
        m_category = category;
        m_item = item;
        m_type = *type;
        m_active = true;
        emit changed(true);
    });
}

void ThumbnailPreviewManager::handleHide()
{
    QTimer::singleShot(0, this, [this] {
        // Tested when the timer fires, not when the request came: closePreview may have run in
        // between, and the close must not be announced twice.
        if (!m_active)
            return;
        m_active = false;
        emit changed(false);
    });
}

void ThumbnailPreviewManager::closePreview()
{
    if (!m_active)
        return;
    m_active = false;
    emit changed(false);
}

#include "moc_ThumbnailPreviewManager.cpp"
