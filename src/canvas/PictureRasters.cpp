#include "canvas/PictureRasters.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>

#include <optional>

namespace {

// A picture is known by where its bytes lie and how many there are: copies
// of a document, its items and its steps to undo share one buffer. The
// entry holds the bytes, so no other picture can come to lie there meanwhile.
using Key = QPair<quintptr, qsizetype>;

const QByteArray& bytesOf(const SitePicture& picture)
{
    return picture.imageBytes.isEmpty() ? picture.pdfBytes : picture.imageBytes;
}

Key keyOf(const QByteArray& bytes)
{
    return {quintptr(bytes.constData()), bytes.size()};
}

} // namespace

struct PictureRasters::State {
    struct Entry {
        SitePicture picture;
        QImage image;
        // The size `image` was made at; the one the last paint wants; the
        // one being made; one that could not be made.
        std::optional<QSize> made;
        std::optional<QSize> wanted;
        std::optional<QSize> making;
        std::optional<QSize> failed;

        bool pending() const { return wanted && wanted != made && wanted != failed; }
    };

    QThreadPool* pool = nullptr;
    QHash<Key, Entry> entries;
    // Raised by clear(): work begun before brings nothing.
    quint64 generation = 0;
    QPointer<QObject> context;
    std::function<void()> arrived;
    bool announcing = false;

    void announce(const std::shared_ptr<State>& self)
    {
        if (announcing || !arrived)
            return;
        announcing = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr<State>(self)] {
                const std::shared_ptr<State> state = weak.lock();
                if (!state)
                    return;
                state->announcing = false;
                if (state->context && state->arrived)
                    state->arrived();
            },
            Qt::QueuedConnection);
    }

    void deliver(const std::shared_ptr<State>& self, quint64 from, Key key, QSize size, const QImage& raster)
    {
        if (from != generation)
            return;
        const auto found = entries.find(key);
        if (found == entries.end())
            return;
        Entry& entry = *found;
        entry.making.reset();
        if (raster.isNull()) {
            entry.failed = size;
        } else {
            // The last raster made is the one kept.
            entry.image = raster;
            entry.made = size;
        }
        // A zoom since it was asked for wants another.
        if (entry.pending())
            start(self, *pool, entry.picture, *entry.wanted);
        announce(self);
    }
};

PictureRasters::PictureRasters(QThreadPool& pool) : m_pool(pool), m_state(std::make_shared<State>())
{
    m_state->pool = &pool;
}

PictureRasters::~PictureRasters() = default;

void PictureRasters::start(const std::shared_ptr<State>& state, QThreadPool& pool, const SitePicture& picture,
                           QSize size)
{
    const QByteArray& bytes = bytesOf(picture);
    const Key key = keyOf(bytes);
    state->entries[key].making = size;
    const quint64 generation = state->generation;
    pool.start([weak = std::weak_ptr<State>(state), picture, size, key, generation] {
        const QImage raster = picture.makeRaster(size);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, key, size, generation, raster] {
                if (const std::shared_ptr<State> state = weak.lock())
                    state->deliver(state, generation, key, size, raster);
            },
            Qt::QueuedConnection);
    });
}

PictureRaster PictureRasters::raster(const SitePicture& picture, QSize pixels)
{
    if (!picture.needsDecoding())
        return {picture.image, false};
    const QByteArray& bytes = bytesOf(picture);
    const Key key = keyOf(bytes);
    auto found = m_state->entries.find(key);
    if (found == m_state->entries.end()) {
        found = m_state->entries.insert(key, State::Entry{});
        found->picture = picture;
    }
    State::Entry& entry = *found;
    const QSize size = picture.rasterSizeFor(pixels);
    if (entry.made == size)
        return {entry.image, false};
    // What could not be made draws nothing, as on a page.
    if (entry.failed == size)
        return {};
    entry.wanted = size;
    if (!entry.making)
        start(m_state, m_pool, entry.picture, size);
    return {entry.image, true};
}

bool PictureRasters::hasPending() const
{
    for (const State::Entry& entry : std::as_const(m_state->entries)) {
        if (entry.pending())
            return true;
    }
    return false;
}

qsizetype PictureRasters::count() const
{
    qsizetype held = 0;
    for (const State::Entry& entry : std::as_const(m_state->entries))
        held += entry.image.isNull() ? 0 : 1;
    return held;
}

qsizetype PictureRasters::heldBytes() const
{
    qsizetype bytes = 0;
    for (const State::Entry& entry : std::as_const(m_state->entries))
        bytes += entry.image.sizeInBytes();
    return bytes;
}

void PictureRasters::clear()
{
    ++m_state->generation;
    m_state->entries.clear();
}

void PictureRasters::releaseUnheld()
{
    for (auto it = m_state->entries.begin(); it != m_state->entries.end();) {
        // Work under way holds a copy of its own until it is delivered.
        if (!it->making && bytesOf(it->picture).isDetached())
            it = m_state->entries.erase(it);
        else
            ++it;
    }
}

void PictureRasters::setArrived(QObject* context, std::function<void()> arrived)
{
    m_state->context = context;
    m_state->arrived = std::move(arrived);
}
