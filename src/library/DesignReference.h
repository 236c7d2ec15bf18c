#pragma once

#include <QString>

// A design of the Layouts catalogue: its file name without the extension, and
// its category path, "/" and file name. The file is "Layouts/" + path on the
// server and in the library folder.
struct DesignReference {
    QString id;
    QString path;
    bool operator==(const DesignReference&) const = default;
};
