#include "editing/MenuState.h"

#include "document/SiteLookup.h"
#include "editing/EditorWindowLink.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

MenuState::MenuState(NotificationCenter& center, PanelStateManager& panelState, SiteSelectionManager& selection,
                     QObject* parent)
    : QObject(parent), m_panelState(&panelState), m_selection(&selection)
{
    connect(&panelState, &PanelStateManager::keyWindowChanged, this, [this] {
        updateWindowState();
        updatePasteState();
        updateArcState();
    });
    connect(&selection, &SiteSelectionManager::selectedSiteIDsChanged, this, &MenuState::followSelection);
    // The selected text's arc changes with the document; these say it may have.
    for (const QLatin1String name : {NotificationNames::DocumentDidChangeEditedState,
                                     NotificationNames::sitePlacementDidChange, NotificationNames::QMRFFileDidOpen,
                                     NotificationNames::SiteContentDidChange})
        center.addObserver(name, this, [this](const Notification&) { updateArcState(); });
    // The selection manager's own word on what the Arrange menu offers.
    center.addObserver(NotificationNames::ArrangeMenuStateChanged, this, [this](const Notification& notification) {
        const QVariant state = notification.userInfo.value(QStringLiteral("menuState"));
        if (state.metaType().id() != QMetaType::QVariantMap)
            return;
        const QVariant bringToFront = state.toMap().value(QStringLiteral("Bring to Front"));
        write(m_bringToFrontEnabled, bringToFront.metaType().id() == QMetaType::Bool && bringToFront.toBool(),
              &MenuState::bringToFrontEnabledChanged);
    });
    if (QClipboard* clipboard = systemClipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &MenuState::updatePasteState);

    updateWindowState();
    updatePasteState();
    followSelection();
}

void MenuState::write(bool& field, bool value, void (MenuState::*changed)(bool))
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)(value);
}

void MenuState::setTextEditingActive(bool active)
{
    write(m_textEditingActive, active, &MenuState::textEditingActiveChanged);
}

void MenuState::updateWindowState()
{
    if (!m_panelState)
        return;
    const EditorWindowLink* editor = m_panelState->keyEditor();
    write(m_editorWindowKey, editor != nullptr, &MenuState::isEditorWindowKeyChanged);
    disconnect(m_keyDocument);
    m_keyDocument = {};
    if (QMRFFileHandler* handler = editor ? editor->wrapper().fileHandler() : nullptr)
        m_keyDocument = connect(handler, &QMRFFileHandler::qmrfFileChanged, this, &MenuState::updateArcState);
}

void MenuState::followSelection()
{
    if (!m_selection)
        return;
    const bool selected = !m_selection->selectedSiteIDs().isEmpty();
    write(m_canCopyCut, selected, &MenuState::canCopyCutChanged);
    write(m_bringToFrontEnabled, selected, &MenuState::bringToFrontEnabledChanged);
    updateArcState();
}

void MenuState::updatePasteState()
{
    // Only an editor can paste; the flag keeps its value while none is key.
    if (!m_panelState || !m_panelState->keyEditor())
        return;
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    write(m_canPaste, data && data->hasFormat(QMRFFileHandler::siteClipboardType), &MenuState::canPasteChanged);
}

void MenuState::updateArcState()
{
    const EditorWindowLink* editor = m_panelState ? m_panelState->keyEditor() : nullptr;
    if (!editor || !m_selection)
        return;
    bool up = false;
    bool down = false;
    bool remove = false;
    const QSet<QString>& ids = m_selection->selectedSiteIDs();
    const QMRFFileHandler* handler = editor->wrapper().fileHandler();
    const QMRFFile* document = handler && handler->qmrfFile() ? &*handler->qmrfFile() : nullptr;
    std::optional<SiteLocation> location;
    if (ids.size() == 1 && document)
        location = locateSite(*ids.begin(), *document);
    if (location) {
        const Site& site = document->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
        if (site.siteType() == Site::SiteType::text) {
            const auto arc = Site::Placement::arcTypeFromRawValue(site.placement.type);
            up = arc != Site::Placement::ArcType::arcUp;
            down = arc != Site::Placement::ArcType::arcDown;
            remove = !up || !down;
        }
    }
    if (up == m_canArcUp && down == m_canArcDown && remove == m_canRemoveArc)
        return;
    m_canArcUp = up;
    m_canArcDown = down;
    m_canRemoveArc = remove;
    emit arcStateChanged();
}

void MenuState::setCurrentPage(int page)
{
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    emit currentPageChanged(page);
}

void MenuState::setTotalPages(int pages)
{
    if (m_totalPages == pages)
        return;
    m_totalPages = pages;
    emit totalPagesChanged(pages);
}
