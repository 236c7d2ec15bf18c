#pragma once

#include "text/FontLoader.h"
#include "text/FontManager.h"

#include <QObject>

#include <memory>

// The one font loader and font manager of the process, made after the
// application object on the main thread and destroyed before it.
class FontServices : public QObject {
    Q_OBJECT
public:
    explicit FontServices(FontLoader::Environment loader = FontLoader::defaultEnvironment(),
                          FontManager::Environment manager = FontManager::defaultEnvironment());
    ~FontServices() override;
    FontServices(const FontServices&) = delete;
    FontServices& operator=(const FontServices&) = delete;


    // The start-up: registers the fonts now and makes the font manager 0.1 s
    // later, so that it counts the fonts just registered as installed.
    void start();

    FontLoader& fontLoader() { return m_loader; }
    // The font manager; made on the spot when start-up has not made it yet.
    FontManager& fontManager();

private:
    FontLoader m_loader;
    FontManager::Environment m_managerEnvironment;
    std::unique_ptr<FontManager> m_manager;
};
