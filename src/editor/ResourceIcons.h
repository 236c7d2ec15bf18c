#pragma once

#include <QIcon>
#include <QString>

// The icons of the editor windows' buttons drawn from the resources (an SVG
// per button), one per path for the whole run. Every window's buttons share
// it: a QIcon made afresh per window caches its drawn pixmaps in the shared
// pixmap cache under its own keys, and those entries outlive the closed
// window, filling the cache with pixmaps no one draws again.
//
// Main thread only. The icons go when the application object does.
namespace ResourceIcons {

QIcon icon(const QString& path);

} // namespace ResourceIcons
