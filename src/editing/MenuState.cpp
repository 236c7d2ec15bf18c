/*
 * Turns events from windows, selection, clipboard, document and notifications into the flags the
 * menus show. Each event leads to an update method that looks up the key editor through the panel
 * state, reads its wrapper, file handler or selection manager, and hands the result to write(),
 * which stores it and signals a difference; the arc flags and page numbers do the same on their
 * own. The selection, Arrange and arc flags all read m_selection, so followKeySelection() has to
 * move that pointer to the key editor's manager before they are computed.
 */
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
#include <QMetaProperty>
#include <QMimeData>
#include <QTimer>
#include <QWindow>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// Null when the application object is missing or is not a GUI application, so callers test the
// result before they connect to it or read from it.
QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

MenuState::MenuState(NotificationCenter& center, PanelStateManager& panelState, SiteSelectionManager& selection,
                     QObject* parent)
    : QObject(parent), m_panelState(&panelState), m_selection(&selection)
{
    // updateWindowState() comes first because it moves m_selection to the new key editor's
    // manager; updateArcState() further down would otherwise look up the previous document's
    // selected IDs in the new document.
    connect(&panelState, &PanelStateManager::keyWindowChanged, this, [this] {
        updateWindowState();
        updateTextEditingState();
        updateDocumentEditedState();
        updatePasteState();
        updateArcState();
        connectToKeyEditor();
    });
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MenuState::windowChanged);
    center.addObserver(NotificationNames::DocumentDidChangeEditedState, this, [this](const Notification&) {
        updateDocumentEditedState();
        updateArcState();
    });
    center.addObserver(NotificationNames::windowManagerDidChangeState, this,
                       [this](const Notification&) { updateBrowserWindowState(); });
    // The key document's selection manager's own word on what the Arrange
    // menu offers; another document's selection is not the menu's.
    center.addObserver(NotificationNames::ArrangeMenuStateChanged, this, [this](const Notification& notification) {
        // A notification that names no sender is accepted. The comparison is made when the
        // notification arrives, so it follows m_selection as that moves between documents.
        if (notification.object && notification.object != m_selection)
            return;
        arrangeStateNotified(notification.userInfo.value(QStringLiteral("menuState")));
    });
    // The selected text's arc changes with the document; these say it may have.
    for (const QLatin1String name :
         {NotificationNames::sitePlacementDidChange, NotificationNames::QMRFFileDidOpen,
          NotificationNames::SiteContentDidChange})
        center.addObserver(name, this, [this](const Notification&) { updateArcState(); });
    if (QClipboard* clipboard = systemClipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &MenuState::updatePasteState);

    // The observers above report only later changes, so the present state is read once here. The
    // text editing flag needs no reading: no document is typing yet.
    updateWindowState();
    updateDocumentEditedState();
    updateBrowserWindowState();
    updatePasteState();
    updateArcState();
    connectToKeyEditor();
}

// Reads the names from the meta-object, so a new Q_PROPERTY appears here by itself, at the place
// where it is declared. Starting at propertyOffset() leaves out what QObject brings along, such as
// objectName.
QStringList MenuState::flagNames()
{
    QStringList names;
    const QMetaObject& meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    return names;
}

void MenuState::setWindows(Windows windows)
{
    m_windows = std::move(windows);
    updateBrowserWindowState();
}

// The field is stored before either signal goes out, so a slot that reads the flag back sees the
// new value. Flags are written one by one: when several change together, changed() is sent for
// each, and a slot may run while the later ones still hold their old values.
void MenuState::write(bool& field, bool value, void (MenuState::*changed)(bool))
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)(value);
    emit this->changed();
}

// Sets the flag without touching the list of typing documents, so the value holds only until
// updateTextEditingState() next works it out from that list, for instance when the key window
// changes.
void MenuState::setTextEditingActive(bool active)
{
    write(m_textEditingActive, active, &MenuState::textEditingActiveChanged);
}

void MenuState::setTextEditing(const QObject* document, bool active)
{
    // A document is listed once for each text begun, and one entry goes for each text ended: after
    // two starts and one end it still counts as typing. Ending one that is not listed changes
    // nothing.
    if (active)
        m_typingDocuments.append(document);
    else
        m_typingDocuments.removeOne(document);
    updateTextEditingState();
}

void MenuState::updateTextEditingState()
{
    // Each window types on its own: one window's text ending, or starting,
    // says nothing about the text typed in another.
    const EditorWindowLink* editor =
        m_panelState ? (m_panelState->keyEditor() ? m_panelState->keyEditor() : m_panelState->lastKeyEditor())
                     : nullptr;
    const QObject* handler = editor ? editor->wrapper().fileHandler() : nullptr;
    // A null entry stands for a document not told apart and matches whichever editor is asked
    // about. With only A typing, the flag is false for editor B, true for A, and true when there
    // is no editor document to compare with.
    const bool active = handler ? m_typingDocuments.contains(handler) || m_typingDocuments.contains(nullptr)
                                : !m_typingDocuments.isEmpty();
    write(m_textEditingActive, active, &MenuState::textEditingActiveChanged);
}

void MenuState::updateWindowState()
{
    if (!m_panelState)
        return;
    followKeySelection();
    const EditorWindowLink* editor = m_panelState->keyEditor();
    // Read before the write below replaces it; the last step needs to know whether an editor was
    // key already.
    const bool wasKey = m_editorWindowKey;
    write(m_editorWindowKey, editor != nullptr, &MenuState::isEditorWindowKeyChanged);
    // The previous document's connection is dropped on each call, even when the editor is the
    // same. Without this, repeated calls would stack up connections and one change would run
    // updateArcState() several times.
    disconnect(m_keyDocument);
    m_keyDocument = {};
    if (QMRFFileHandler* handler = editor ? editor->wrapper().fileHandler() : nullptr)
        m_keyDocument = connect(handler, &QMRFFileHandler::qmrfFileChanged, this, &MenuState::updateArcState);
    // An editor that has just become key: the selection manager says again
    // what the Arrange menu offers, now with the groups in mind.
    if (editor && !wasKey && m_selection)
        m_selection->updateMenuState();
}

void MenuState::windowChanged(QWindow* window)
{
    // A popup over the welcome window leaves it key.
    if (window && !PanelStateManager::canBeKeyWindow(window))
        return;
    // The window may be destroyed during the delay; the QPointer then turns null and the flag is
    // cleared. Timers are not cancelled: if focus goes from the welcome window to an editor within
    // 50 ms, both run, and the first already finds another window key.
    const QPointer<QWindow> changedWindow = window;
    QTimer::singleShot(windowDelayMs, this, [this, changedWindow, hadWindow = window != nullptr] {
        // The window that changed must still be the welcome window and key;
        // a change of any other window (or to none) clears the flag.
        bool welcome = false;
        if (hadWindow && changedWindow) {
            // Without a panel state, Qt's own focus window stands in for the key window.
            QWindow* key = m_panelState ? m_panelState->keyWindow()
                                        : (qGuiApp ? QGuiApplication::focusWindow() : nullptr);
            welcome = changedWindow == key && changedWindow->objectName() == QLatin1String(welcomeWindowName);
        }
        write(m_welcomeWindowKey, welcome, &MenuState::isWelcomeWindowKeyChanged);
        updateWindowState();
    });
}

void MenuState::updateDocumentEditedState()
{
    const EditorWindowLink* editor = m_panelState ? m_panelState->keyEditor() : nullptr;
    const QMRFFileHandler* handler = editor ? editor->wrapper().fileHandler() : nullptr;
    if (!handler)
        return;
    write(m_documentEdited, handler->isDocumentEdited(), &MenuState::isDocumentEditedChanged);
}

void MenuState::updateBrowserWindowState()
{
    // The function is tested before the call because calling an empty std::function throws.
    write(m_designBrowserOpen, m_windows.isDesignBrowserOpen && m_windows.isDesignBrowserOpen(),
          &MenuState::isDesignBrowserOpenChanged);
    write(m_designCreatorOpen, m_windows.isDesignCreatorOpen && m_windows.isDesignCreatorOpen(),
          &MenuState::isDesignCreatorOpenChanged);
}

void MenuState::followKeySelection()
{
    const EditorWindowLink* editor = m_panelState ? m_panelState->keyEditor() : nullptr;
    SiteSelectionManager* selection = editor ? &editor->wrapper().selectionManager() : m_selection.data();
    // Nothing to do when this manager is followed already. At the start m_selection is set but not
    // yet connected, which is why the connection is tested as well as the pointer.
    if (!selection || (selection == m_selection && m_selectionFollowed))
        return;
    // Both old connections go before the pointer moves, so changes in the document left behind no
    // longer reach the menus.
    disconnect(m_selectionFollowed);
    disconnect(m_groupsFollowed);
    m_selection = selection;
    // Grouping changes what Group and Ungroup can do while the selection
    // stays as it is, and a selection set again unchanged announces nothing.
    m_selectionFollowed =
        connect(selection, &SiteSelectionManager::selectedSiteIDsChanged, this, &MenuState::followSelection);
    m_groupsFollowed = connect(selection, &SiteSelectionManager::siteGroupsChanged, this, &MenuState::followSelection);
    // Cut, Copy and Arrange say at once what the newly key document offers.
    if (editor)
        followSelection();
}

void MenuState::connectToKeyEditor()
{
    // Once an editor was key its selection is followed until another's is.
    // A window may become an editor after it became key, so the selection's
    // own changes look for a key editor too.
    followKeySelection();
    if (!m_selection)
        return;
    // Needed when the manager given at construction, followed since then, turns out to be the
    // first key editor's own: followKeySelection() returns early for it, and the flags would stay
    // unset until the selection next changed.
    if (!m_editorWasKey && m_panelState && m_panelState->keyEditor()) {
        m_editorWasKey = true;
        followSelection();
    }
}

void MenuState::followSelection()
{
    if (!m_selection)
        return;
    // Selection changes are ignored until an editor has been key; from then on they count even
    // while another kind of window is key.
    if (!m_editorWasKey) {
        if (!m_panelState || !m_panelState->keyEditor())
            return;
        m_editorWasKey = true;
    }
    const qsizetype count = m_selection->selectedSiteIDs().size();
    write(m_canCopyCut, count > 0, &MenuState::canCopyCutChanged);
    updateArrangeState(int(count));
    updateArcState();
}

void MenuState::updateArrangeState(int selectionCount)
{
    const bool any = selectionCount > 0;
    write(m_bringToFrontEnabled, any, &MenuState::bringToFrontEnabledChanged);
    write(m_sendToBackEnabled, any, &MenuState::sendToBackEnabledChanged);
    write(m_bringForwardEnabled, any, &MenuState::bringForwardEnabledChanged);
    write(m_sendBackwardEnabled, any, &MenuState::sendBackwardEnabledChanged);
    write(m_moveToHCenterMenu, any, &MenuState::moveToHCenterMenuChanged);
    write(m_moveToVCenterMenu, any, &MenuState::moveToVCenterMenuChanged);
    // Without a key editor the groups are not consulted.
    const bool keyEditor = m_panelState && m_panelState->keyEditor();
    // Two or more loose sites give Group on and Ungroup off; a selection that is one group gives
    // the reverse. Without a key editor, group is false, so Ungroup is off and Group depends on
    // the count alone.
    const bool group = keyEditor && m_selection && m_selection->isSelectionAGroup();
    write(m_groupEnabled, selectionCount >= 2 && !group, &MenuState::groupEnabledChanged);
    write(m_ungroupEnabled, selectionCount >= 1 && group, &MenuState::ungroupEnabledChanged);
}

// Writes the same eight flags as updateArrangeState(), so whichever ran last decides. Anything but
// a map is ignored, while a map that lacks a key switches that item off.
void MenuState::arrangeStateNotified(const QVariant& state)
{
    if (state.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = state.toMap();
    const auto flag = [&map](const char* key) {
        const QVariant value = map.value(QLatin1String(key));
        // The type is checked because toBool() would also convert numbers and strings; a value of
        // 1 or "true" counts as off here.
        return value.metaType().id() == QMetaType::Bool && value.toBool();
    };
    write(m_bringToFrontEnabled, flag("Bring to Front"), &MenuState::bringToFrontEnabledChanged);
    write(m_sendToBackEnabled, flag("Send to Back"), &MenuState::sendToBackEnabledChanged);
    write(m_bringForwardEnabled, flag("Bring Forward"), &MenuState::bringForwardEnabledChanged);
    write(m_sendBackwardEnabled, flag("Send Backward"), &MenuState::sendBackwardEnabledChanged);
    write(m_groupEnabled, flag("Group"), &MenuState::groupEnabledChanged);
    write(m_ungroupEnabled, flag("Ungroup"), &MenuState::ungroupEnabledChanged);
    write(m_moveToHCenterMenu, flag("Move to Horizontal Center"), &MenuState::moveToHCenterMenuChanged);
    write(m_moveToVCenterMenu, flag("Move to Vertical Center"), &MenuState::moveToVCenterMenuChanged);
}

void MenuState::updatePasteState()
{
    // Only an editor can paste; the flag keeps its value while none is key.
    if (!m_panelState || !m_panelState->keyEditor())
        return;
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // Looks only at whether the format is present, without reading its data. No clipboard, or one
    // without data, gives false.
    write(m_canPaste, data && data->hasFormat(QMRFFileHandler::siteClipboardType), &MenuState::canPasteChanged);
}

void MenuState::updateArcState()
{
    const EditorWindowLink* editor = m_panelState ? m_panelState->keyEditor() : nullptr;
    if (!editor || !m_selection)
        return;
    // With a key editor, all three start as false and stay so unless exactly one site is selected,
    // it is found in the document, and it is a text.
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
            // A text bent up gives up false, down true, remove true; one bent down gives up true,
            // down false, remove true. With neither arc, both directions are offered and there is
            // nothing to remove.
            remove = !up || !down;
        }
    }
    // The three flags share one signal, so they are compared and stored together instead of
    // through write(): slots see a consistent set, and changed() is sent once.
    if (up == m_canArcUp && down == m_canArcDown && remove == m_canRemoveArc)
        return;
    m_canArcUp = up;
    m_canArcDown = down;
    m_canRemoveArc = remove;
    emit arcStateChanged();
    emit changed();
}

// The page is not compared with the total, and setTotalPages() does not adjust it: going from 4
// pages to 2 leaves a current page of 3 until this is called again.
void MenuState::setCurrentPage(int page)
{
    if (m_currentPage == page)
        return;
    m_currentPage = page;
    emit currentPageChanged(page);
    emit changed();
}

void MenuState::setTotalPages(int pages)
{
    if (m_totalPages == pages)
        return;
    m_totalPages = pages;
    emit totalPagesChanged(pages);
    emit changed();
}

#include "moc_MenuState.cpp"
