/*
 * Carries the outcome of an operation as a return value: either what was asked for or a QMRFError.
 * Both constructors of the general template convert implicitly, so a function can return a plain
 * value or an error directly. Callers test hasValue() or the bool conversion first, then read
 * value() or error().
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// An error value of the document format: a string domain, a code and a
// one-sentence description.
struct QMRFError {
    QString domain;
    int code = -1;
    QString description;

    bool operator==(const QMRFError&) const = default;

    static QMRFError serialization(const QString& description)
    {
        // Both factories use code -1, so the domain is what tells the two kinds apart.
        return {QStringLiteral("QMRFSerializationError"), -1, description};
    }
    static QMRFError parsing(const QString& description = QString())
    {
        return {QStringLiteral("QMRFParsingError"), -1, description};
    }
};

// A value or the error that prevented it.
template <typename T>
class QMRFResult {
public:
    QMRFResult(T value) : m_state(std::move(value)) {}
    QMRFResult(QMRFError error) : m_state(std::move(error)) {}

    bool hasValue() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return hasValue(); }

    // Throws std::bad_variant_access when the result holds an error.
    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    // Lets a caller move the value out of a temporary result instead of copying it.
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const QMRFError& error() const { return std::get<QMRFError>(m_state); }

private:
    std::variant<T, QMRFError> m_state;
};

// Success, or the error that prevented it.
template <>
class QMRFResult<void> {
public:
    QMRFResult() = default;
    QMRFResult(QMRFError error) : m_error(std::move(error)) {}

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Valid only after hasValue() has returned false, since a success holds no error to refer to.
    const QMRFError& error() const { return *m_error; }

private:
    std::optional<QMRFError> m_error;
};
