#pragma once

#include <QUuid>

#include <optional>

// What the design browser and the design creator remember for the rest of the
// run: the category each last showed selected. Kept in memory only; every
// launch starts without one.
class SessionStorageService {
public:
    std::optional<QUuid> lastSelectedDesignBrowserCategoryID;
    std::optional<QUuid> lastSelectedDesignCreatorCategoryID;
};
