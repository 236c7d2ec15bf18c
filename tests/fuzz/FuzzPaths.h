#pragma once

#include <QString>

#include <optional>

// Where a path really leads, worked out independently of the library's own
// path code: symbolic links are followed one component at a time, dangling
// ones and ".." after them included, the way the system would when a file is
// made there. None when the links go round in a loop (such a path leads
// nowhere and cannot be written).
namespace fuzzpaths {

std::optional<QString> whereItLeads(const QString& absolutePath);

// True when `path` leads to somewhere strictly below where `root` leads (or
// nowhere at all).
bool leadsInside(const QString& root, const QString& path);

} // namespace fuzzpaths
