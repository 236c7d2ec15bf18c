#include "canvas/PictureRasters.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QThreadPool>

#include <optional>
#include <unordered_map>

namespace {

const QByteArray& bytesOf(const SitePicture& picture)
{
    return picture.imageBytes.isEmpty() ? picture.pdfBytes : picture.imageBytes;
}

} // namespace

// Node-based maps: a raster found stays where it is while others come and go.
struct PictureRasters::State {
    // A picture is known by where its bytes lie and how many there are:
    // copies of a document, its items and its steps to undo share one
    // buffer. The entry holds the bytes, so no other picture can come to
    // lie there meanwhile.
    struct BytesKey {
        quintptr data = 0;
        qsizetype size = 0;
        bool operator==(const BytesKey&) const = default;
    };
    struct BytesKeyHash {
        size_t operator()(const BytesKey& key) const noexcept { return qHashMulti(0, key.data, key.size); }
    };
    struct SizeHash {
        size_t operator()(QSize size) const noexcept { return qHash(size); }
    };
    static BytesKey keyOf(const SitePicture& picture)
    {
        const QByteArray& bytes = bytesOf(picture);
        return {quintptr(bytes.constData()), bytes.size()};
    }

    struct Raster {
        QImage image;
        bool making = false;
        bool failed = false;
        // The viewers that want it or show it.
        int users = 0;
    };
    struct Entry {
        SitePicture picture;
        std::unordered_map<QSize, Raster, SizeHash> rasters;
    };
    struct View {
        BytesKey key;
        std::optional<QSize> wanted;
        std::optional<QSize> shown;
    };

    QThreadPool* pool = nullptr;
    std::unordered_map<BytesKey, Entry, BytesKeyHash> entries;
    std::unordered_map<const void*, View> views;
    // Raised by clear(): work begun before brings nothing.
    quint64 generation = 0;
    QPointer<QObject> context;
    std::function<void()> arrived;
    bool announcing = false;

    // A raster one user fewer holds goes once none does and no work for it is under way.
    // The raster of `key` at `size` made or under way, if any.
    Raster* find(const BytesKey& key, QSize size)
    {
        const auto entry = entries.find(key);
        if (entry == entries.end())
            return nullptr;
        const auto raster = entry->second.rasters.find(size);
        return raster == entry->second.rasters.end() ? nullptr : &raster->second;
    }

    // Forgets the raster of `key` at `size`, and the picture once it has none.
    void forget(const BytesKey& key, QSize size)
    {
        const auto entry = entries.find(key);
        entry->second.rasters.erase(size);
        if (entry->second.rasters.empty())
            entries.erase(entry);
    }

    void unuse(const BytesKey& key, QSize size)
    {
        Raster* raster = find(key, size);
        if (!raster || --raster->users > 0 || raster->making)
            return;
        forget(key, size);
    }

    void release(View& view)
    {
        if (view.wanted)
            unuse(view.key, *view.wanted);
        if (view.shown)
            unuse(view.key, *view.shown);
        view.wanted.reset();
        view.shown.reset();
    }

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

    void start(const std::shared_ptr<State>& self, const BytesKey& key, const SitePicture& picture, QSize size)
    {
        pool->start([weak = std::weak_ptr<State>(self), picture, size, key, from = generation] {
            const QImage raster = picture.makeRaster(size);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, key, size, from, raster] {
                    if (const std::shared_ptr<State> state = weak.lock())
                        state->deliver(state, from, key, size, raster);
                },
                Qt::QueuedConnection);
        });
    }

    void deliver(const std::shared_ptr<State>& self, quint64 from, const BytesKey& key, QSize size,
                 const QImage& image)
    {
        if (from != generation)
            return;
        Raster* raster = find(key, size);
        if (!raster)
            return;
        raster->making = false;
        // No viewer wants it any more (a zoom went past it meanwhile).
        if (raster->users <= 0) {
            forget(key, size);
            return;
        }
        if (image.isNull())
            raster->failed = true;
        else
            raster->image = image;
        announce(self);
    }
};

PictureRasters::PictureRasters(QThreadPool& pool) : m_state(std::make_shared<State>())
{
    m_state->pool = &pool;
}

PictureRasters::~PictureRasters() = default;

PictureRaster PictureRasters::raster(const void* viewer, const SitePicture& picture, QSize pixels)
{
    if (!picture.needsDecoding())
        return {picture.image, false};
    State& state = *m_state;
    const State::BytesKey key = State::keyOf(picture);
    const QSize size = picture.rasterSizeFor(pixels);
    State::View& view = state.views[viewer];
    if (view.key != key) {
        state.release(view);
        view.key = key;
    }
    auto entry = state.entries.find(key);
    if (entry == state.entries.end())
        entry = state.entries.emplace(key, State::Entry{picture, {}}).first;
    auto& rasters = entry->second.rasters;
    if (view.wanted != size) {
        // The new one is held before the old one is let go, so the entry stays.
        ++rasters[size].users;
        if (view.wanted)
            state.unuse(key, *view.wanted);
        view.wanted = size;
    }
    State::Raster& raster = rasters[size];
    if (!raster.image.isNull()) {
        if (view.shown != size) {
            ++raster.users;
            if (view.shown)
                state.unuse(key, *view.shown);
            view.shown = size;
        }
        return {raster.image, false};
    }
    // What could not be made draws nothing, as on a page.
    if (raster.failed)
        return {};
    if (!raster.making) {
        raster.making = true;
        state.start(m_state, key, entry->second.picture, size);
    }
    // Meanwhile what the viewer showed, at another size.
    QImage shown;
    if (view.shown) {
        if (const auto last = rasters.find(*view.shown); last != rasters.end())
            shown = last->second.image;
    }
    return {shown, true};
}

void PictureRasters::forget(const void* viewer)
{
    const auto view = m_state->views.find(viewer);
    if (view == m_state->views.end())
        return;
    m_state->release(view->second);
    m_state->views.erase(view);
}

bool PictureRasters::hasPending() const
{
    for (const auto& [key, entry] : m_state->entries) {
        for (const auto& [size, raster] : entry.rasters) {
            if (raster.making && raster.users > 0)
                return true;
        }
    }
    return false;
}

qsizetype PictureRasters::count() const
{
    qsizetype held = 0;
    for (const auto& [key, entry] : m_state->entries) {
        for (const auto& [size, raster] : entry.rasters)
            held += raster.image.isNull() ? 0 : 1;
    }
    return held;
}

qsizetype PictureRasters::heldBytes() const
{
    qsizetype bytes = 0;
    for (const auto& [key, entry] : m_state->entries) {
        for (const auto& [size, raster] : entry.rasters)
            bytes += raster.image.sizeInBytes();
    }
    return bytes;
}

void PictureRasters::clear()
{
    ++m_state->generation;
    m_state->entries.clear();
    m_state->views.clear();
}

void PictureRasters::setArrived(QObject* context, std::function<void()> arrived)
{
    m_state->context = context;
    m_state->arrived = std::move(arrived);
}
