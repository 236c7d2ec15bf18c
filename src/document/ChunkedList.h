#pragma once

#include <QList>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <utility>

// A list of values kept in chunks of a few hundred, each chunk an implicitly
// shared QList of its own. A copy shares every chunk; a change to one item
// then copies only the chunk that holds it (and the short list of chunks),
// so one site changed on a page of a hundred thousand copies a few hundred
// sites, not the page. Inserting or removing in the middle touches one
// chunk and the chunks' running ends. Reads and writes look like QList's.
template <typename T>
class ChunkedList {
public:
    // A chunk grows to twice this by inserts in its middle before it is split.
    static constexpr qsizetype chunkSize = 256;

    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = T&;
    using const_reference = const T&;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using List = std::conditional_t<Const, const ChunkedList, ChunkedList>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iterator() = default;
        Iterator(List* list, qsizetype index) : m_list(list), m_index(index) {}
        // A writable iterator reads as a read-only one.
        operator Iterator<true>() const
            requires(!Const)
        {
            return Iterator<true>(m_list, m_index);
        }

        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        reference operator[](qsizetype n) const { return (*m_list)[m_index + n]; }
        Iterator& operator++() { ++m_index; return *this; }
        Iterator operator++(int) { Iterator before = *this; ++m_index; return before; }
        Iterator& operator--() { --m_index; return *this; }
        Iterator operator--(int) { Iterator before = *this; --m_index; return before; }
        Iterator& operator+=(qsizetype n) { m_index += n; return *this; }
        Iterator& operator-=(qsizetype n) { m_index -= n; return *this; }
        friend Iterator operator+(Iterator it, qsizetype n) { return it += n; }
        friend Iterator operator+(qsizetype n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, qsizetype n) { return it -= n; }
        friend qsizetype operator-(const Iterator& a, const Iterator& b) { return a.m_index - b.m_index; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_index <=> b.m_index; }
        qsizetype index() const { return m_index; }

    private:
        List* m_list = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    ChunkedList() = default;
    ChunkedList(std::initializer_list<T> items)
    {
        reserve(qsizetype(items.size()));
        for (const T& item : items)
            append(item);
    }
    // The items of a plain list, moved when nothing else shares them.
    ChunkedList(QList<T> items)
    {
        reserve(items.size());
        if (items.isDetached()) {
            for (T& item : items)
                append(std::move(item));
        } else {
            for (const T& item : std::as_const(items))
                append(item);
        }
    }

    qsizetype size() const { return m_ends.isEmpty() ? 0 : m_ends.constLast(); }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }

    const T& at(qsizetype i) const
    {
        const auto [chunk, offset] = locate(i);
        return m_chunks.at(chunk).at(offset);
    }
    const T& operator[](qsizetype i) const { return at(i); }
    // Copies the chunk that holds item i when another list shares it.
    T& operator[](qsizetype i)
    {
        const auto [chunk, offset] = locate(i);
        return m_chunks[chunk][offset];
    }
    T value(qsizetype i, const T& fallback = T()) const { return i >= 0 && i < size() ? at(i) : fallback; }

    const T& first() const { return at(0); }
    T& first() { return (*this)[0]; }
    const T& constFirst() const { return at(0); }
    const T& last() const { return at(size() - 1); }
    T& last() { return (*this)[size() - 1]; }
    const T& constLast() const { return at(size() - 1); }
    const T& front() const { return first(); }
    T& front() { return first(); }
    const T& back() const { return last(); }
    T& back() { return last(); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size()); }

    void append(const T& item) { emplaceBack(item); }
    void append(T&& item) { emplaceBack(std::move(item)); }
    void append(const ChunkedList& other)
    {
        for (const T& item : other)
            append(item);
    }
    void push_back(const T& item) { append(item); }
    void push_back(T&& item) { append(std::move(item)); }
    template <typename... Args>
    T& emplaceBack(Args&&... args)
    {
        if (m_chunks.isEmpty() || m_chunks.constLast().size() >= chunkSize) {
            QList<T> chunk;
            // What reserve asked for, a chunk at a time.
            if (m_reserved > size())
                chunk.reserve(std::min(chunkSize, m_reserved - size()));
            m_chunks.append(std::move(chunk));
            m_ends.append(size());
        }
        T& added = m_chunks.last().emplaceBack(std::forward<Args>(args)...);
        ++m_ends.last();
        return added;
    }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        return emplaceBack(std::forward<Args>(args)...);
    }
    ChunkedList& operator+=(const T& item) { append(item); return *this; }
    ChunkedList& operator<<(const T& item) { append(item); return *this; }

    void insert(qsizetype i, const T& item) { insertItem(i, T(item)); }
    void insert(qsizetype i, T&& item) { insertItem(i, std::move(item)); }

    void removeAt(qsizetype i)
    {
        const auto [chunk, offset] = locate(i);
        m_chunks[chunk].removeAt(offset);
        shiftEnds(chunk, -1);
        if (m_chunks.at(chunk).isEmpty()) {
            m_chunks.removeAt(chunk);
            m_ends.removeAt(chunk);
        }
    }
    void remove(qsizetype i, qsizetype n = 1)
    {
        for (qsizetype k = 0; k < n; ++k)
            removeAt(i);
    }
    T takeAt(qsizetype i)
    {
        T taken = std::move((*this)[i]);
        removeAt(i);
        return taken;
    }
    void removeFirst() { removeAt(0); }
    void removeLast() { removeAt(size() - 1); }
    T takeFirst() { return takeAt(0); }
    T takeLast() { return takeAt(size() - 1); }
    void pop_back() { removeLast(); }
    // As QList::move: the item at `from` ends at `to`.
    void move(qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        T item = takeAt(from);
        insertItem(to, std::move(item));
    }

    void clear()
    {
        m_chunks.clear();
        m_ends.clear();
        m_reserved = 0;
    }
    // Room for `n` items: the chunks made from now on are made that large.
    void reserve(qsizetype n)
    {
        m_reserved = std::max(m_reserved, n);
        m_chunks.reserve((n + chunkSize - 1) / chunkSize);
        m_ends.reserve((n + chunkSize - 1) / chunkSize);
        if (!m_chunks.isEmpty() && m_chunks.constLast().size() < chunkSize) {
            const qsizetype start = size() - m_chunks.constLast().size();
            m_chunks.last().reserve(std::min(chunkSize, n - start));
        }
    }
    // The items the chunks have room for without growing.
    qsizetype capacity() const
    {
        qsizetype room = 0;
        for (const QList<T>& chunk : m_chunks)
            room += chunk.capacity();
        return room;
    }
    void squeeze()
    {
        for (QList<T>& chunk : m_chunks)
            chunk.squeeze();
        m_reserved = 0;
    }

    // True when this list and `other` are one unchanged copy of each other:
    // every chunk shared. A changed item unshares the list.
    bool isSharedWith(const ChunkedList& other) const
    {
        return m_chunks.isSharedWith(other.m_chunks) || (isEmpty() && other.isEmpty());
    }
    // True when no other list shares any of its chunks.
    bool isDetached() const
    {
        if (!m_chunks.isDetached())
            return false;
        return std::all_of(m_chunks.begin(), m_chunks.end(), [](const QList<T>& c) { return c.isDetached(); });
    }

    bool contains(const T& item) const { return indexOf(item) >= 0; }
    qsizetype indexOf(const T& item, qsizetype from = 0) const
    {
        for (qsizetype i = std::max<qsizetype>(from, 0); i < size(); ++i) {
            if (at(i) == item)
                return i;
        }
        return -1;
    }

    // Removes the items `remove` holds for, asking it once for each item in
    // order; returns how many went.
    template <typename Predicate>
    qsizetype removeIf(Predicate remove)
    {
        QList<T> kept;
        kept.reserve(size());
        for (const QList<T>& chunk : std::as_const(m_chunks)) {
            for (const T& item : chunk) {
                if (!remove(item))
                    kept.append(item);
            }
        }
        const qsizetype removed = size() - kept.size();
        if (removed > 0)
            *this = ChunkedList(std::move(kept));
        return removed;
    }

    QList<T> toList() const
    {
        QList<T> items;
        items.reserve(size());
        for (const QList<T>& chunk : m_chunks)
            items.append(chunk);
        return items;
    }

    friend bool operator==(const ChunkedList& a, const ChunkedList& b)
    {
        if (a.m_chunks.isSharedWith(b.m_chunks))
            return true;
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // The chunk that holds item i and its place in it. Chunks are mostly
    // whole, so the guess i / chunkSize is nearly always right.
    std::pair<qsizetype, qsizetype> locate(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < size());
        qsizetype chunk = i / chunkSize;
        if (chunk >= m_ends.size() || !holds(chunk, i))
            chunk = std::upper_bound(m_ends.cbegin(), m_ends.cend(), i) - m_ends.cbegin();
        return {chunk, i - startOf(chunk)};
    }
    qsizetype startOf(qsizetype chunk) const { return chunk == 0 ? 0 : m_ends.at(chunk - 1); }
    bool holds(qsizetype chunk, qsizetype i) const { return startOf(chunk) <= i && i < m_ends.at(chunk); }
    void shiftEnds(qsizetype fromChunk, qsizetype by)
    {
        for (qsizetype k = fromChunk; k < m_ends.size(); ++k)
            m_ends[k] += by;
    }
    void insertItem(qsizetype i, T&& item)
    {
        if (i >= size()) {
            emplaceBack(std::move(item));
            return;
        }
        const auto [chunk, offset] = locate(i);
        m_chunks[chunk].insert(offset, std::move(item));
        shiftEnds(chunk, 1);
        if (m_chunks.at(chunk).size() >= 2 * chunkSize) {
            // Split in two halves, so that neither grows past the limit soon.
            QList<T>& whole = m_chunks[chunk];
            QList<T> upper = whole.sliced(chunkSize);
            whole.remove(chunkSize, whole.size() - chunkSize);
            m_chunks.insert(chunk + 1, std::move(upper));
            m_ends.insert(chunk, startOf(chunk) + chunkSize);
        }
    }

    QList<QList<T>> m_chunks;
    QList<qsizetype> m_ends; // past the last item of each chunk, counted from the list's first
    qsizetype m_reserved = 0; // the room reserve asked for
};
