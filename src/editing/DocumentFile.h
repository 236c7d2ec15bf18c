#pragma once

#include "document/QMRFFile.h"

#include <QString>

#include <optional>

// The one way a document is written to its file.
namespace DocumentFile {

// Writes `document` to `path` atomically: streamed into a file beside it,
// flushed, and renamed over the old file only once all of it is written. On
// any failure (a folder that cannot be written, a full disk) the old file is
// left as it was and the reason is returned; none on success. A path reached
// through symbolic links is written at the end of the chain, each link read
// from the folder it really lies in, and the links stay links; a chain that
// goes round is refused (platform/WholeFile).
std::optional<QString> write(const QMRFFile& document, const QString& path);

} // namespace DocumentFile
