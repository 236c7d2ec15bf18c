#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

// An optional value kept out of line and shared by its copies until one of
// them is written (copy on write): one pointer wide, nothing allocated while
// empty. For a record's rarely set fields: a page of a hundred thousand
// sites carries each such field in 8 bytes rather than the value's size,
// and a copy of the page (an edit's new state) shares the values.
// Reads and writes look like std::optional's; a read through a writable
// reference (non-const `*` or `->`) first takes a value of its own.
template <typename T>
class SharedOptional {
    struct Box : QSharedData {
        template <typename... Args>
        explicit Box(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };

    template <typename U>
    static constexpr bool isOwnKind = std::same_as<std::remove_cvref_t<U>, SharedOptional>
                                      || std::same_as<std::remove_cvref_t<U>, std::optional<T>>
                                      || std::same_as<std::remove_cvref_t<U>, std::nullopt_t>
                                      || std::same_as<std::remove_cvref_t<U>, std::in_place_t>;

public:
    using value_type = T;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {}
    template <typename U = T>
        requires(!isOwnKind<U> && std::constructible_from<T, U &&>)
    SharedOptional(U&& value) : m_box(new Box(std::in_place, std::forward<U>(value)))
    {
    }
    template <typename O>
        requires std::same_as<std::remove_cvref_t<O>, std::optional<T>>
    SharedOptional(O&& other)
    {
        if (other)
            m_box = new Box(std::in_place, *std::forward<O>(other));
    }

    SharedOptional& operator=(std::nullopt_t) noexcept
    {
        reset();
        return *this;
    }
    template <typename U = T>
        requires(!isOwnKind<U> && std::constructible_from<T, U &&>)
    SharedOptional& operator=(U&& value)
    {
        emplace(std::forward<U>(value));
        return *this;
    }
    template <typename O>
        requires std::same_as<std::remove_cvref_t<O>, std::optional<T>>
    SharedOptional& operator=(O&& other)
    {
        if (other)
            emplace(*std::forward<O>(other));
        else
            reset();
        return *this;
    }

    bool has_value() const noexcept { return bool(m_box); }
    explicit operator bool() const noexcept { return has_value(); }

    const T& operator*() const { return m_box->value; }
    const T* operator->() const { return &m_box->value; }
    T& operator*() { return writable(); }
    T* operator->() { return &writable(); }

    const T& value() const
    {
        if (!m_box)
            throw std::bad_optional_access();
        return m_box->value;
    }
    T& value()
    {
        if (!m_box)
            throw std::bad_optional_access();
        return writable();
    }
    template <typename U>
    T value_or(U&& fallback) const
    {
        return m_box ? m_box->value : T(std::forward<U>(fallback));
    }

    template <typename... Args>
    T& emplace(Args&&... args)
    {
        m_box = new Box(std::in_place, std::forward<Args>(args)...);
        return m_box->value;
    }
    void reset() noexcept { m_box.reset(); }
    void swap(SharedOptional& other) noexcept { m_box.swap(other.m_box); }

    // The value as a plain optional (a copy).
    std::optional<T> toOptional() const { return m_box ? std::optional<T>(m_box->value) : std::nullopt; }
    operator std::optional<T>() const { return toOptional(); }

    // Whether both hold the very same value, not merely equal ones.
    bool sharesValueWith(const SharedOptional& other) const { return m_box == other.m_box; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        if (a.m_box == b.m_box)
            return true;
        return a.m_box && b.m_box && a.m_box->value == b.m_box->value;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) noexcept { return !a.m_box; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b)
    {
        return a.has_value() == b.has_value() && (!b || a.m_box->value == *b);
    }
    friend bool operator==(const SharedOptional& a, const T& value)
    {
        return a.m_box && a.m_box->value == value;
    }

private:
    T& writable()
    {
        m_box.detach();
        return m_box->value;
    }

    QExplicitlySharedDataPointer<Box> m_box;
};
