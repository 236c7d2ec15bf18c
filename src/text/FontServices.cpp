#include "text/FontServices.h"

#include <QTimer>

namespace {
FontServices* currentRoot = nullptr;
}

FontServices::FontServices(FontLoader::Environment loader, FontManager::Environment manager)
    : m_loader(std::move(loader)), m_managerEnvironment(std::move(manager))
{
    if (currentRoot)
        qFatal("FontServices: one root per process");
    currentRoot = this;
}

FontServices::~FontServices()
{
    currentRoot = nullptr;
}

FontServices& FontServices::instance()
{
    if (!currentRoot)
        qFatal("FontServices: no root; make one after the application object");
    return *currentRoot;
}

FontServices* FontServices::current()
{
    return currentRoot;
}

void FontServices::start()
{
    m_loader.loadAllFonts();
    QTimer::singleShot(100, this, [this] { fontManager(); });
}

FontManager& FontServices::fontManager()
{
    if (!m_manager)
        m_manager = std::make_unique<FontManager>(m_managerEnvironment);
    return *m_manager;
}
