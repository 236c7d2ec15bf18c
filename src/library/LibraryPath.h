#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Joining untrusted relative paths (from catalogues, server answers and
// documents) to a folder without ever leaving it.
namespace LibraryPath {

// True when `relative` is a plain relative path: not absolute, no backslash
// or NUL, and every "/"-separated component non-empty and neither "." nor "..".
bool isSafeRelativePath(const QString& relative);

// The absolute path of `relative` inside `root`, or none when `relative` is
// not a safe relative path or the result, with the symbolic links that
// already exist on the way followed, would lie outside `root`.
std::optional<QString> resolve(const QString& root, const QString& relative);

// The same for several pieces joined with "/"; every piece must itself be a
// safe relative path (an empty piece is refused).
std::optional<QString> resolve(const QString& root, const QStringList& pieces);

// True when `path` (existing or not) lies inside `root`, symbolic links of the
// existing part followed.
bool isInside(const QString& root, const QString& path);

} // namespace LibraryPath
