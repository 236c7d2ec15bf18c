#include "text/FontServices.h"

#include <QTimer>

FontServices::FontServices(FontLoader::Environment loader, FontManager::Environment manager)
    : m_loader(std::move(loader)), m_managerEnvironment(std::move(manager))
{
}

FontServices::~FontServices()
{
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
