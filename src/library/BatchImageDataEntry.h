#pragma once

#include <QByteArray>
#include <QString>

// One entry of a batch download's answer: the path the answer names (untrusted:
// check it before using it as a file path) and the decoded bytes.
struct BatchImageDataEntry {
    QString path;
    QByteArray data;
    bool operator==(const BatchImageDataEntry&) const = default;
};
