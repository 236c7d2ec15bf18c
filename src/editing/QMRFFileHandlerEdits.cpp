// The edits of the document controller and their undo steps.
#include "editing/QMRFFileHandler.h"

#include "document/SiteClipboard.h"

#include "editing/EditUndo.h"
#include "editing/EditingContext.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "document/SiteLookup.h"
#include "editing/SitePositionManager.h"
#include "editing/SiteSelectionManager.h"
#include "editing/SiteValidation.h"
#include "platform/DiagnosticLog.h"

#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QRectF>
#include <QUndoStack>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;
using Placement = Site::Placement;

// Pasted sites are moved this far (layout units) on both axes, so that a
// copy pasted onto its own page does not hide the original.
constexpr double pasteOffset = 100.0;

// The size of a text site around its text: the text's natural size in
// points at the document's scale, plus a margin; a fixed size when the
// document has no usable scale.
constexpr double textMargin = 20.0;
constexpr double unscaledTextLength = 2020.0;
constexpr double unscaledTextBreadth = 520.0;

bool isFinitePlacement(const Placement& p)
{
    for (double v : {p.length, p.breadth, p.pivot.x, p.pivot.y, p.baselineAngle, p.skew, p.angleRange}) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// The stored arc value of a requested arc (none, up, down).
std::optional<qint64> storedArc(int requested)
{
    switch (requested) {
    case QMRFFileHandler::arcNone: return qint64(Placement::ArcType::none);
    case QMRFFileHandler::arcUp: return qint64(Placement::ArcType::arcUp);
    case QMRFFileHandler::arcDown: return qint64(Placement::ArcType::arcDown);
    }
    return std::nullopt;
}

QClipboard* systemClipboard()
{
    // Without a GUI application (a plain core application) there is none.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

bool inRange(qsizetype index, qsizetype count)
{
    return index >= 0 && index < count;
}

QStringList sortedIDs(const QSet<QString>& ids)
{
    QStringList list = ids.values();
    list.sort();
    return list;
}

} // namespace

// --- Edited flag and undo stacks --------------------------------------------

void QMRFFileHandler::followUndoStack(QUndoStack* stack)
{
    if (!stack)
        return;
    m_followedStacks.removeAll(QPointer<QUndoStack>());
    if (m_followedStacks.contains(stack))
        return;
    m_followedStacks.append(stack);
    stack->setProperty("quillory.handler.lastIndex", stack->index());
    connect(stack, &QUndoStack::indexChanged, this, [this, stack](int index) { followStackIndex(stack, index); });
}

bool QMRFFileHandler::hasOwnStepBetween(const QUndoStack* stack, int from, int to) const
{
    for (int i = std::min(from, to); i < std::max(from, to); ++i) {
        const QObject* context = EditUndo::contextOf(stack->command(i));
        if (context == this || context == m_selection->arrangementSteps())
            return true;
    }
    return false;
}

void QMRFFileHandler::followStackIndex(QUndoStack* stack, int index)
{
    // Steps that do not change what a save writes (a selection) leave the
    // flag alone; across steps of this document, its stacking order and
    // groups among them, the flag says whether any of them lies between here
    // and the saved state.
    const int previous = stack->property("quillory.handler.lastIndex").toInt();
    stack->setProperty("quillory.handler.lastIndex", index);
    if (!hasOwnStepBetween(stack, previous, index))
        return;
    const int clean = stack->cleanIndex();
    // A saved state that is no longer on the stack cannot be undone back to.
    setDocumentEdited(clean < 0 || hasOwnStepBetween(stack, clean, index));
}

void QMRFFileHandler::markSaved()
{
    for (const QPointer<QUndoStack>& stack : std::as_const(m_followedStacks)) {
        if (stack)
            stack->setClean();
    }
    setDocumentEdited(false);
}

void QMRFFileHandler::beep() const
{
    m_context.beep();
}

// --- Storing one site -------------------------------------------------------

bool QMRFFileHandler::changeSiteAt(int panelIndex, int siteIndex, const std::function<void(Site&)>& change)
{
    finishEditsUnderWay();
    if (!m_qmrfFile)
        return false;
    QMRFFile document = *m_qmrfFile;
    auto& panels = document.zedocument.greetingCard.panels;
    if (!inRange(panelIndex, panels.size()) || !inRange(siteIndex, panels[panelIndex].sites.size()))
        return false;
    Site& site = panels[panelIndex].sites[siteIndex];
    change(site);
    const QString id = site.siteUUID.value_or(QString());
    setQmrfFile(document);
    // The announcement carries the flag as it was; the mark follows at once.
    notifySiteChanged(panelIndex, siteIndex, id, document);
    markEdited();
    return true;
}

bool QMRFFileHandler::changeSiteByID(const QString& siteID, const std::function<void(Site&)>& change)
{
    if (!m_qmrfFile)
        return false;
    const auto location = locateSite(siteID, *m_qmrfFile);
    return location && changeSiteAt(location->panelIndex, location->siteIndex, change);
}

bool QMRFFileHandler::insertSiteRecord(const Site& site, int panelIndex, int siteIndex)
{
    finishEditsUnderWay();
    if (!m_qmrfFile)
        return false;
    QMRFFile document = *m_qmrfFile;
    auto& panels = document.zedocument.greetingCard.panels;
    if (!inRange(panelIndex, panels.size()) || siteIndex < 0 || siteIndex > panels[panelIndex].sites.size())
        return false;
    panels[panelIndex].sites.insert(siteIndex, site);
    setQmrfFile(document);
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
    notifySiteChanged(panelIndex, siteIndex, site.siteUUID.value_or(QString()), document);
    markEdited();
    return true;
}

std::optional<QMRFFileHandler::Site> QMRFFileHandler::removeSiteAt(int panelIndex, int siteIndex,
                                                                   const QString& siteID)
{
    finishEditsUnderWay();
    if (!m_qmrfFile)
        return std::nullopt;
    QMRFFile document = *m_qmrfFile;
    auto& panels = document.zedocument.greetingCard.panels;
    if (!inRange(panelIndex, panels.size()) || !inRange(siteIndex, panels[panelIndex].sites.size()))
        return std::nullopt;
    // A step replayed against a document that changed beside the stack
    // leaves a site it does not recognise alone.
    if (panels[panelIndex].sites[siteIndex].siteUUID.value_or(QString()) != siteID)
        return std::nullopt;
    Site removed = panels[panelIndex].sites.takeAt(siteIndex);
    setQmrfFile(document);
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
    notifySiteChanged(panelIndex, siteIndex, siteID, document);
    markEdited();
    return removed;
}

// --- Arc text ---------------------------------------------------------------

bool QMRFFileHandler::applyArc(int requestedArc, QUndoStack* undoStack)
{
    const auto arc = storedArc(requestedArc);
    if (!arc || !m_qmrfFile || !m_wrapper)
        return false;
    followUndoStack(undoStack);
    const qint64 wanted = *arc;
    struct Change {
        QString id;
        qint64 old;
    };
    QList<Change> changes;
    // Sorted, so that the steps come in the same order on every run.
    for (const QString& id : sortedIDs(m_wrapper->selectionManager().selectedSiteIDs())) {
        const auto location = locateSite(id, *m_qmrfFile);
        if (!location)
            continue;
        const Site& site =
            qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
        if (site.siteType() != Site::SiteType::text || site.placement.type == wanted)
            continue;
        changes.append({id, site.placement.type});
    }
    if (changes.isEmpty())
        return false;
    // One command, one step named after it, however many texts it bent.
    const QString name = requestedArc == arcUp     ? QStringLiteral("Arc Up")
                         : requestedArc == arcDown ? QStringLiteral("Arc Down")
                                                   : QStringLiteral("Remove Arc");
    const bool several = changes.size() > 1;
    EditUndo::Group group(several ? undoStack : nullptr, name);
    for (const Change& change : std::as_const(changes)) {
        auto store = [this, id = change.id](qint64 value) {
            changeSiteByID(id, [value](Site& s) {
                if (s.siteType() == Site::SiteType::text)
                    s.placement.type = value;
            });
        };
        store(wanted);
        EditUndo::registerStep(
            undoStack, this, several ? QString() : name, [store, old = change.old] { store(old); },
            [store, wanted] { store(wanted); });
    }
    return true;
}

// --- Adding and removing sites ----------------------------------------------

std::optional<QString> QMRFFileHandler::addSite(const RichText& text, int panelIndex, QUndoStack* undoStack)
{
    if (!m_qmrfFile || !inRange(panelIndex, m_qmrfFile->zedocument.greetingCard.panels.size()))
        return std::nullopt;
    const double layoutInch = m_qmrfFile->zedocument.greetingCard.layoutInch;
    Placement placement;
    if (layoutInch > 0) {
        const QSizeF size = m_context.measureText(text);
        placement.length = size.width() / 72.0 * layoutInch + textMargin;
        placement.breadth = size.height() / 72.0 * layoutInch + textMargin;
    } else {
        placement.length = unscaledTextLength;
        placement.breadth = unscaledTextBreadth;
    }
    placement.type = qint64(Placement::ArcType::none);
    if (!isFinitePlacement(placement))
        return std::nullopt;

    Site site;
    site.type = qint64(Site::SiteType::text);
    site.status = 4104;
    site.placement = placement;
    const QString id = QStringLiteral("site_") + Site::newUUIDText();
    site.siteUUID = id;
    site.keyedData = text;

    return appendNewSite(*m_qmrfFile, panelIndex, site, undoStack);
}

QString QMRFFileHandler::appendNewSite(QMRFFile document, int panelIndex, const Site& site, QUndoStack* undoStack,
                                       const std::function<void()>& stored)
{
    const QString id = *site.siteUUID;
    auto& sites = document.zedocument.greetingCard.panels[panelIndex].sites;
    const int siteIndex = int(sites.size());
    sites.append(site);
    setQmrfFile(document);
    if (stored)
        stored();
    if (m_wrapper) {
        m_wrapper->selectionManager().appendToOrder(id);
        m_wrapper->selectionManager().selectSite(id);
    }
    markEdited();
    defer([this, panelIndex, siteIndex, id, document] { notifySiteChanged(panelIndex, siteIndex, id, document); });

    // Undo takes the site out; what else the document gained with it (a
    // picture among the graphic data) stays, so redo puts back the same site.
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Add Object"),
        [this, panelIndex, siteIndex, id] { removeSiteAt(panelIndex, siteIndex, id); },
        [this, site, panelIndex, siteIndex] { insertSiteRecord(site, panelIndex, siteIndex); });
    return id;
}

bool QMRFFileHandler::removeSite(const QString& siteID, int panelIndex, QUndoStack* undoStack)
{
    if (!m_qmrfFile || !inRange(panelIndex, m_qmrfFile->zedocument.greetingCard.panels.size()))
        return false;
    const auto& sites = qmrfFile()->zedocument.greetingCard.panels[panelIndex].sites;
    const auto found = std::find_if(sites.begin(), sites.end(),
                                    [&](const Site& s) { return s.siteUUID && *s.siteUUID == siteID; });
    if (found == sites.end())
        return false;
    const int siteIndex = int(found - sites.begin());
    const auto removed = removeSiteAt(panelIndex, siteIndex, siteID);
    if (!removed)
        return false;
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Remove Object"),
        [this, site = *removed, panelIndex, siteIndex] { insertSiteRecord(site, panelIndex, siteIndex); },
        [this, panelIndex, siteIndex, siteID] { removeSiteAt(panelIndex, siteIndex, siteID); });
    return true;
}

bool QMRFFileHandler::insertSite(const Site& site, int panelIndex, int siteIndex, QUndoStack* undoStack)
{
    if (!insertSiteRecord(site, panelIndex, siteIndex))
        return false;
    const QString id = site.siteUUID.value_or(QString());
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Add Object"),
        [this, panelIndex, siteIndex, id] { removeSiteAt(panelIndex, siteIndex, id); },
        [this, site, panelIndex, siteIndex] { insertSiteRecord(site, panelIndex, siteIndex); });
    return true;
}

// --- Text and shape style ---------------------------------------------------

std::optional<QMRFFileHandler::Site> QMRFFileHandler::changeText(int panelIndex, int siteIndex, const RichText& text,
                                                                 QUndoStack* undoStack, std::optional<QSizeF> boxSize,
                                                                 std::optional<QPointF> pivotShift)
{
    if (!m_qmrfFile)
        return std::nullopt;
    const auto& card = m_qmrfFile->zedocument.greetingCard;
    if (!inRange(panelIndex, card.panels.size()) || !inRange(siteIndex, card.panels[panelIndex].sites.size()))
        return std::nullopt;
    const Site old = card.panels[panelIndex].sites[siteIndex];
    if (old.siteType() != Site::SiteType::text)
        return std::nullopt;
    Site changed = old;
    changed.keyedData = text;
    if (boxSize) {
        changed.placement.length = boxSize->width();
        changed.placement.breadth = boxSize->height();
        if (pivotShift) {
            changed.placement.pivot.x += pivotShift->x();
            changed.placement.pivot.y += pivotShift->y();
        }
        if (!isFinitePlacement(changed.placement) || !(boxSize->width() > 0) || !(boxSize->height() > 0))
            return std::nullopt;
    } else if (card.layoutInch > 0) {
        const QSizeF size = m_context.measureText(text);
        changed.placement.length = size.width() / 72.0 * card.layoutInch + textMargin;
        changed.placement.breadth = size.height() / 72.0 * card.layoutInch + textMargin;
        if (!isFinitePlacement(changed.placement))
            return std::nullopt;
    }

    // An edit that changes nothing records no step (a site compares by its id alone).
    if (changed.keyedData == old.keyedData && changed.placement == old.placement)
        return changed;

    // Each store puts back one whole record, so undo gives back exactly the
    // text and size there were, an absent text included.
    const QString id = old.siteUUID.value_or(QString());
    auto store = [this, panelIndex, siteIndex, id](const Site& record) {
        if (!m_qmrfFile)
            return;
        const auto& panels = m_qmrfFile->zedocument.greetingCard.panels;
        if (!inRange(panelIndex, panels.size()) || !inRange(siteIndex, panels[panelIndex].sites.size()))
            return;
        const Site& current = panels[panelIndex].sites[siteIndex];
        if (current.siteUUID.value_or(QString()) != id || current.siteType() != Site::SiteType::text)
            return;
        QMRFFile document = *m_qmrfFile;
        document.zedocument.greetingCard.panels[panelIndex].sites[siteIndex] = record;
        setQmrfFile(document);
        if (isDocumentEdited())
            post(NotificationNames::SiteContentDidChange,
                 {{QStringLiteral("panelIndex"), panelIndex}, {QStringLiteral("siteIndex"), siteIndex}});
        markEdited();
        postPlacementChange(record.id());
        // The page's thumbnail follows the text, its undo and redo too: in a
        // document already edited no change of the edited flag redraws it.
        defer([this, id, document] { refreshThumbnail(id, document); });
    };
    store(changed);
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Change Text"), [store, old] { store(old); },
        [store, changed] { store(changed); });
    return changed;
}

bool QMRFFileHandler::changeShapeStyle(int panelIndex, int siteIndex, const QColor& fill, const QColor& outline,
                                       double thickness, QUndoStack* undoStack)
{
    if (!m_qmrfFile || !fill.isValid() || !outline.isValid() || !std::isfinite(thickness))
        return false;
    const auto& panels = m_qmrfFile->zedocument.greetingCard.panels;
    if (!inRange(panelIndex, panels.size()) || !inRange(siteIndex, panels[panelIndex].sites.size()))
        return false;
    const Site& site = panels[panelIndex].sites[siteIndex];
    if (site.siteType() != Site::SiteType::shape)
        return false;

    struct Style {
        std::optional<Site::FillColor> fill;
        std::optional<Site::OutlineColor> outline;
        std::optional<double> thickness;
    };
    const Style old{site.fillColor, site.outlineColor, site.outlineThickness};
    const QColor f = fill.toRgb();
    const QColor o = outline.toRgb();
    const Style changed{Site::FillColor{f.redF(), f.greenF(), f.blueF(), f.alphaF()},
                        Site::OutlineColor{o.redF(), o.greenF(), o.blueF(), o.alphaF()}, thickness};
    const QString id = site.siteUUID.value_or(QString());
    auto store = [this, panelIndex, siteIndex, id](const Style& style) {
        changeSiteAt(panelIndex, siteIndex, [&](Site& s) {
            if (s.siteUUID.value_or(QString()) != id || s.siteType() != Site::SiteType::shape)
                return;
            s.fillColor = style.fill;
            s.outlineColor = style.outline;
            s.outlineThickness = style.thickness;
        });
    };
    store(changed);
    followUndoStack(undoStack);
    // Undo puts back exactly the stored style, absent colours included.
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Change Shape Style"), [store, old] { store(old); },
        [store, changed] { store(changed); });
    return true;
}

// --- Clipboard of sites -----------------------------------------------------

std::optional<QMRFFileHandler::Site> QMRFFileHandler::selectedSites() const
{
    if (!m_wrapper || !m_qmrfFile)
        return std::nullopt;
    // Of several selected sites, the one on top.
    const QStringList ordered = m_wrapper->selectionManager().selectionInStackingOrder();
    if (ordered.isEmpty())
        return std::nullopt;
    const auto location = locateSite(ordered.last(), *m_qmrfFile);
    if (!location)
        return std::nullopt;
    return qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex];
}

namespace {

// The selection as the clipboard takes it: its sites bottom first, and the
// groups wholly inside it as indices into them.
struct SelectionCopy {
    QList<Site> sites;
    QList<QList<int>> groups;
};

SelectionCopy copyOfSelection(const QMRFFile& document, const SiteSelectionManager& selection)
{
    SelectionCopy copy;
    const QStringList ordered = selection.selectionInStackingOrder();
    if (ordered.isEmpty())
        return copy;
    const QHash<QString, SiteLocation> locations = siteLocations(document);
    QHash<QString, int> indexOf;
    for (const QString& id : ordered) {
        const auto found = locations.constFind(id);
        if (found == locations.cend() || indexOf.contains(id))
            continue;
        indexOf.insert(id, int(copy.sites.size()));
        copy.sites << document.zedocument.greetingCard.panels[found->panelIndex].sites[found->siteIndex];
    }
    for (const QSet<QString>& members : selection.siteGroups()) {
        QList<int> group;
        for (const QString& id : members) {
            const auto found = indexOf.constFind(id);
            if (found == indexOf.cend()) {
                group.clear();
                break;
            }
            group << *found;
        }
        if (group.size() < 2)
            continue;
        std::sort(group.begin(), group.end());
        copy.groups << group;
    }
    std::sort(copy.groups.begin(), copy.groups.end());
    return copy;
}

} // namespace

bool QMRFFileHandler::copySelectedSites()
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || !m_qmrfFile || !m_wrapper)
        return false;
    const SelectionCopy copy = copyOfSelection(*m_qmrfFile, m_wrapper->selectionManager());
    if (copy.sites.isEmpty())
        return false;
    // The pictures they draw go with them: another design has none of them.
    const auto bytes =
        SiteClipboard::encode(copy.sites, copy.groups, SiteClipboard::picturesOf(copy.sites, *m_qmrfFile));
    if (!bytes)
        return false;
    auto* data = new QMimeData;
    data->setData(siteClipboardType, *bytes);
    clipboard->setMimeData(data);
    const QMimeData* held = clipboard->mimeData();
    return held && held->data(siteClipboardType) == *bytes;
}

bool QMRFFileHandler::cutSelectedSites(QUndoStack* undoStack)
{
    if (!selectedSites() || !copySelectedSites() || !m_qmrfFile)
        return false;
    // What was copied goes, as one step under the cut's own name.
    followUndoStack(undoStack);
    EditUndo::Group group(undoStack, QStringLiteral("Cut Object"));
    return deleteSelectedSites(undoStack);
}

namespace {

// The clipboard's sites as paste adds them (new ids, moved) with the groups
// and pictures the copy carried; none when the clipboard holds no
// acceptable site. A site that is not acceptable is left out alone.
std::optional<SiteClipboard::Decoded> pastedFromClipboard(double offset, size_t* key = nullptr)
{
    QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasFormat(QMRFFileHandler::siteClipboardType))
        return std::nullopt;
    // Any program can put bytes under our type. Only the binary form is ours,
    // and only that form passes the structure check before it is parsed.
    const QByteArray bytes = data->data(QMRFFileHandler::siteClipboardType);
    if (key)
        *key = qHash(bytes);
    if (!bytes.startsWith("bplist00"))
        return std::nullopt;
    auto decoded = SiteClipboard::decode(bytes);
    if (!decoded)
        return std::nullopt;
    QList<Site> all = decoded->all();
    QList<Site> kept;
    QList<int> keptIndex(all.size(), -1);
    for (int i = 0; i < all.size(); ++i) {
        Site& site = all[i];
        site.siteUUID = QStringLiteral("site_") + Site::newUUIDText();
        site.placement.pivot.x += offset;
        site.placement.pivot.y += offset;
        const QString reason = unacceptableSiteReason(site);
        if (!reason.isEmpty()) {
            DiagnosticLog::line(QStringLiteral("❌ PASTE: refused a site from the clipboard: ") + reason);
            continue;
        }
        keptIndex[i] = int(kept.size());
        kept << site;
    }
    if (kept.isEmpty())
        return std::nullopt;
    SiteClipboard::Decoded pasted;
    pasted.site = kept.takeFirst();
    pasted.more = std::move(kept);
    pasted.pictures = std::move(decoded->pictures);
    for (const QList<int>& group : std::as_const(decoded->groups)) {
        QList<int> members;
        for (int index : group) {
            if (index >= 0 && index < keptIndex.size() && keptIndex[index] >= 0)
                members << keptIndex[index];
        }
        if (members.size() >= 2)
            pasted.groups << members;
    }
    return pasted;
}

// `path` naming the picture `to` where it named `from`: its id after the
// marker, and a name made of the id ("FROM.JPG?ResID=from", a frame
// photo's) made of the new one.
QString renamedPicturePath(QString path, const QString& from, const QString& to)
{
    static const QString marker = QStringLiteral("?ResID=");
    const qsizetype at = path.indexOf(marker);
    if (at < 0 || path.mid(at + marker.size()) != from)
        return path;
    path = path.left(at + marker.size()) + to;
    const QString upper = from.toUpper() + QLatin1Char('.');
    if (path.startsWith(upper))
        path = to.toUpper() + QLatin1Char('.') + path.mid(upper.size());
    return path;
}

void renamePicture(Site& site, const QString& from, const QString& to)
{
    for (SharedOptional<QString>* path : {&site.miscGraphicFile, &site.miscGraphicName, &site.originalPath,
                                          &site.photoPath, &site.photoOriginalPath}) {
        if (SiteClipboard::embeddedPictureID(*path) == from)
            **path = renamedPicturePath(**path, from, to);
    }
    if (site.photoUUID == from)
        site.photoUUID = to;
}

// The box `sites` take on their page (layout units, the page's centre at
// the origin), each turned as it is drawn.
QRectF boundsOf(const QList<Site>& sites)
{
    QRectF bounds;
    for (const Site& site : sites) {
        const Placement& p = site.placement;
        const double c = std::abs(std::cos(p.baselineAngle));
        const double s = std::abs(std::sin(p.baselineAngle));
        const double halfWidth = (std::abs(p.length) * c + std::abs(p.breadth) * s) / 2;
        const double halfHeight = (std::abs(p.length) * s + std::abs(p.breadth) * c) / 2;
        const QRectF box(p.pivot.x - halfWidth, p.pivot.y - halfHeight, 2 * halfWidth, 2 * halfHeight);
        bounds = bounds.isNull() ? box : bounds.united(box);
    }
    return bounds;
}

// Scales the sites by `factor` about `centre`: their boxes, places, the
// offsets of frame pictures and the type of texts.
void scaleSites(QList<Site>& sites, QPointF centre, double factor)
{
    for (Site& site : sites) {
        Placement& p = site.placement;
        p.pivot.x = centre.x() + (p.pivot.x - centre.x()) * factor;
        p.pivot.y = centre.y() + (p.pivot.y - centre.y()) * factor;
        p.length *= factor;
        p.breadth *= factor;
        if (site.photoPlacement) {
            site.photoPlacement->delta.x *= factor;
            site.photoPlacement->delta.y *= factor;
        }
        if (site.keyedData && !site.keyedData->isEmpty())
            site.keyedData = site.keyedData->withAttributes(
                0, site.keyedData->length(), [factor](RichText::Attributes& a) { a.size *= factor; });
    }
}

// The shift along one axis nearest to `wanted` that keeps [low, high] + shift
// within [-half, half]; centred when it cannot.
double shiftWithin(double wanted, double low, double high, double half)
{
    const double least = -half - low;
    const double most = half - high;
    if (least > most)
        return (least + most) / 2;
    return std::clamp(wanted, least, most);
}

} // namespace

std::optional<QMRFFileHandler::Site> QMRFFileHandler::decodePastedSites() const
{
    auto decoded = pastedFromClipboard(pasteOffset);
    if (!decoded)
        return std::nullopt;
    return decoded->site;
}

qsizetype QMRFFileHandler::pastedSiteCount() const
{
    auto decoded = pastedFromClipboard(pasteOffset);
    return decoded ? decoded->more.size() + 1 : 0;
}

bool QMRFFileHandler::pasteSites(int panelIndex, QUndoStack* undoStack)
{
    if (!m_qmrfFile || !inRange(panelIndex, m_qmrfFile->zedocument.greetingCard.panels.size()))
        return false;
    size_t clipboardKey = 0;
    auto pasted = pastedFromClipboard(0.0, &clipboardKey);
    if (!pasted) {
        beep();
        return false;
    }
    QList<Site> sites = pasted->all();

    // The paste lands on the page, kept together: offset from where it was
    // copied, or from where it last landed on this page, so a paste onto
    // its own page never hides what was there; moved inside the page where
    // it would fall outside; scaled down only where it is larger than the
    // page (a selection copied from a larger design).
    {
        const auto& panel = m_qmrfFile->zedocument.greetingCard.panels[panelIndex];
        const double halfWidth = panel.layoutWidth / 2;
        const double halfHeight = panel.layoutHeight / 2;
        QRectF bounds = boundsOf(sites);
        if (halfWidth > 0 && halfHeight > 0 && std::isfinite(halfWidth) && std::isfinite(halfHeight)
            && bounds.isValid()) {
            const double factor = std::min({1.0, 2 * halfWidth / bounds.width(), 2 * halfHeight / bounds.height()});
            if (factor < 1.0) {
                scaleSites(sites, bounds.center(), factor);
                bounds = boundsOf(sites);
            }
            const bool again = m_lastPaste && m_lastPaste->clipboard == clipboardKey
                               && m_lastPaste->panelIndex == panelIndex;
            const QPointF from = again ? m_lastPaste->shift : QPointF();
            QPointF direction = again ? m_lastPaste->direction : QPointF(1, 1);
            const auto axis = [&](double last, double& way, double low, double high, double half) {
                const double shift = shiftWithin(last + way * pasteOffset, low, high, half);
                if (std::abs(shift - last) >= pasteOffset / 2)
                    return shift;
                // Held at the page's edge, it goes the other way from now on.
                way = -way;
                return shiftWithin(last + way * pasteOffset, low, high, half);
            };
            const QPointF shift(axis(from.x(), direction.rx(), bounds.left(), bounds.right(), halfWidth),
                                axis(from.y(), direction.ry(), bounds.top(), bounds.bottom(), halfHeight));
            for (Site& site : sites) {
                site.placement.pivot.x += shift.x();
                site.placement.pivot.y += shift.y();
            }
            m_lastPaste = LastPaste{clipboardKey, panelIndex, shift, direction};
        } else {
            for (Site& site : sites) {
                site.placement.pivot.x += pasteOffset;
                site.placement.pivot.y += pasteOffset;
            }
        }
    }

    using Entry = QMRFFile::Resource::GraphicData::DataEntry;
    QHash<QString, const Entry*> held;
    for (const Entry& entry : m_qmrfFile->zedocument.resource.graphicData.entries)
        held.insert(entry.resID, &entry);
    QHash<QString, const Entry*> carried;
    for (const Entry& entry : std::as_const(pasted->pictures))
        carried.insert(entry.resID, &entry);

    // The pictures the paste adds to this document, each once, under the id
    // its sites draw it by.
    QList<Entry> added;
    QSet<QString> addedIDs;
    // A carried picture this document holds other bytes under the same id
    // of goes in under a new id, once for the whole paste.
    QHash<QString, QString> renamed;
    auto addEntry = [&](Entry entry, const QString& from, const QString& to) {
        entry.resID = to;
        entry.path = renamedPicturePath(entry.path, from, to);
        added << entry;
        addedIDs.insert(to);
    };
    // The entry of this document, or of this paste, that holds `picture`'s
    // bytes already: a photo is stored once however often it is pasted.
    auto sameBytes = [&](const Entry& picture) -> std::optional<QString> {
        for (const Entry& entry : m_qmrfFile->zedocument.resource.graphicData.entries) {
            if (entry.dataBase64 == picture.dataBase64)
                return entry.resID;
        }
        for (const Entry& entry : std::as_const(added)) {
            if (entry.dataBase64 == picture.dataBase64)
                return entry.resID;
        }
        return std::nullopt;
    };
    for (Site& site : sites) {
        // A frame draws the photo its copy carried, else this document's own
        // of that id; frames share one stored photo (replacing the photo of
        // one gives it an entry of its own then).
        if (site.photoUUID && !site.photoUUID->isEmpty()) {
            const QString from = *site.photoUUID;
            const Entry* picture = carried.value(from);
            if (!picture)
                picture = held.value(from);
            if (picture) {
                QString to;
                if (const std::optional<QString> stored = sameBytes(*picture)) {
                    to = *stored;
                } else {
                    to = held.contains(from) || addedIDs.contains(from) ? Site::newUUIDText() : from;
                    addEntry(*picture, from, to);
                }
                if (to != from)
                    renamePicture(site, from, to);
            }
        }
        // A graphic embedded in the design it came from is shared with what
        // this document holds under its id when that is the same picture.
        for (const QString& resID : SiteClipboard::pictureIDs(site)) {
            if (addedIDs.contains(resID))
                continue;
            const Entry* picture = carried.value(resID);
            if (!picture)
                continue; // nothing carried: this document's own, if it has one
            if (const auto again = renamed.constFind(resID); again != renamed.cend()) {
                renamePicture(site, resID, *again);
                continue;
            }
            const Entry* own = held.value(resID);
            if (own && own->dataBase64 == picture->dataBase64)
                continue;
            // Bytes this document already holds under another id are drawn
            // from there rather than stored again.
            QString to;
            if (const std::optional<QString> stored = sameBytes(*picture)) {
                to = *stored;
            } else {
                to = own ? Site::newUUIDText() : resID;
                addEntry(*picture, resID, to);
            }
            if (to != resID) {
                renamed.insert(resID, to);
                renamePicture(site, resID, to);
            }
        }
    }

    QStringList ids;
    for (const Site& site : std::as_const(sites))
        ids << *site.siteUUID;
    QHash<QString, QSet<QString>> groups;
    for (const QList<int>& group : std::as_const(pasted->groups)) {
        QSet<QString> members;
        for (int index : group)
            members.insert(ids[index]);
        groups.insert(QUuid::createUuid().toString(QUuid::WithoutBraces), members);
    }
    const QStringList groupIDs = groups.keys();
    const int firstIndex = int(qmrfFile()->zedocument.greetingCard.panels[panelIndex].sites.size());
    const std::weak_ptr<SiteGroupTable> groupTable = m_groupTable;

    // Puts the sites, their pictures and their groups in, on top in their
    // order, and selects them; or takes them all out again.
    auto place = [this, sites, added, groups, groupTable, panelIndex, firstIndex, ids] {
        if (!m_qmrfFile || !inRange(panelIndex, m_qmrfFile->zedocument.greetingCard.panels.size()))
            return;
        QMRFFile document = *m_qmrfFile;
        auto& panelSites = document.zedocument.greetingCard.panels[panelIndex].sites;
        const int at = std::clamp(firstIndex, 0, int(panelSites.size()));
        for (int i = 0; i < sites.size(); ++i)
            panelSites.insert(at + i, sites[i]);
        auto& data = document.zedocument.resource.graphicData;
        for (const Entry& entry : added)
            data.entries.append(entry);
        data.dataCount = data.entries.size();
        setQmrfFile(document);
        SiteSelectionManager& selection = *m_selection;
        for (const QString& id : ids)
            selection.appendToOrder(id);
        selection.changeGroupsIn(groupTable.lock(), groups, {});
        selection.setSelectedSiteIDs(QSet<QString>(ids.begin(), ids.end()));
        selection.updateMenuState();
        for (int i = 0; i < sites.size(); ++i)
            notifySiteChanged(panelIndex, at + i, ids[i], document);
        markEdited();
    };
    auto remove = [this, added, groupIDs, groupTable, panelIndex, ids] {
        if (!m_qmrfFile || !inRange(panelIndex, m_qmrfFile->zedocument.greetingCard.panels.size()))
            return;
        QMRFFile document = *m_qmrfFile;
        auto& panelSites = document.zedocument.greetingCard.panels[panelIndex].sites;
        const QSet<QString> pastedIDs(ids.begin(), ids.end());
        QList<std::pair<int, QString>> removedAt;
        for (int i = int(panelSites.size()) - 1; i >= 0; --i) {
            if (panelSites[i].siteUUID && pastedIDs.contains(*panelSites[i].siteUUID)) {
                removedAt.append({i, *panelSites[i].siteUUID});
                panelSites.removeAt(i);
            }
        }
        QSet<QString> addedIDs;
        for (const Entry& entry : added)
            addedIDs.insert(entry.resID);
        auto& data = document.zedocument.resource.graphicData;
        data.entries.removeIf([&](const Entry& e) { return addedIDs.contains(e.resID); });
        data.dataCount = data.entries.size();
        setQmrfFile(document);
        SiteSelectionManager& selection = *m_selection;
        selection.changeGroupsIn(groupTable.lock(), {}, groupIDs);
        selection.deselectAll();
        for (const auto& [at, id] : std::as_const(removedAt))
            notifySiteChanged(panelIndex, at, id, document);
        markEdited();
    };
    place();

    followUndoStack(undoStack);
    EditUndo::registerStep(undoStack, this, QStringLiteral("Paste Object"), remove, place);
    return true;
}

// --- Deleting ---------------------------------------------------------------

bool QMRFFileHandler::deleteSelectedSites(QUndoStack* undoStack)
{
    if (!m_wrapper || m_wrapper->selectionManager().selectedSiteIDs().isEmpty()) {
        beep();
        return false;
    }
    if (!m_qmrfFile)
        return false;
    const QSet<QString> ids = m_wrapper->selectionManager().selectedSiteIDs();

    // Each recorded index is the site's place before the deletion.
    QList<PagePlaces> places;
    const auto& panels = m_qmrfFile->zedocument.greetingCard.panels;
    for (int p = 0; p < panels.size(); ++p) {
        const auto& sites = panels[p].sites;
        PagePlaces page{p, {}, {}};
        for (int i = 0; i < sites.size(); ++i) {
            if (sites[i].siteUUID && ids.contains(*sites[i].siteUUID)) {
                page.indices.append(i);
                page.siteIDs.append(*sites[i].siteUUID);
            }
        }
        if (!page.indices.isEmpty())
            places.append(std::move(page));
    }
    if (places.isEmpty())
        return false;
    // The step holds the sites while they are out of the document and only
    // their places while they are in it: what the last redo took is what the
    // next undo puts back, and what that undo put back the next redo takes.
    struct Deletion {
        QList<TakenSites> taken;
        QList<PagePlaces> places;
    };
    auto deletion = std::make_shared<Deletion>();
    deletion->taken = removeSiteRecords(places);
    if (deletion->taken.isEmpty())
        return false;
    defer([this, ids] {
        if (!m_wrapper)
            return;
        SitePositionManager& positions = m_wrapper->positionManager();
        QHash<QString, SitePositionManager::Pivot> pivots = positions.sitePivots();
        bool changed = false;
        for (const QString& id : ids)
            changed |= pivots.remove(id) > 0;
        if (changed)
            positions.setSitePivots(std::move(pivots));
    });

    // One step for the user, and one change of the document each way.
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Delete Object(s)"),
        [this, deletion] { deletion->places = insertSiteRecords(std::exchange(deletion->taken, {})); },
        [this, deletion] { deletion->taken = removeSiteRecords(std::exchange(deletion->places, {})); });
    return true;
}

namespace {

// Whether `site` carries `id`; an empty id stands for none.
bool carriesID(const Site& site, const QString& id)
{
    return site.siteUUID ? *site.siteUUID == id : id.isEmpty();
}

QString idOf(const Site& site)
{
    return site.siteUUID.value_or(QString());
}

// Up to this many sites go out of or into a page one at a time; more are
// merged with the page in one pass. One at a time, a change touches only
// the chunks of the page's list that hold them.
constexpr qsizetype fewSites = 64;

bool strictlyAscending(const QList<int>& indices)
{
    return std::adjacent_find(indices.begin(), indices.end(), [](int a, int b) { return a >= b; }) == indices.end();
}

// Whether `places` are every site of `sites`, each still carrying its id.
bool placesWholePage(const ChunkedList<Site>& sites, const QList<int>& indices, const QStringList& ids)
{
    if (indices.size() != sites.size())
        return false;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        if (indices[i] != i || !carriesID(sites[i], ids[i]))
            return false;
    }
    return true;
}

} // namespace

QList<QMRFFileHandler::TakenSites> QMRFFileHandler::removeSiteRecords(const QList<PagePlaces>& places)
{
    finishEditsUnderWay();
    QList<TakenSites> taken;
    if (!m_qmrfFile || places.isEmpty())
        return taken;
    QMRFFile document = *m_qmrfFile;
    auto& panels = document.zedocument.greetingCard.panels;
    qsizetype count = 0;
    for (const PagePlaces& page : places) {
        const int p = page.panelIndex;
        if (!inRange(p, panels.size()) || page.indices.size() != page.siteIDs.size())
            continue;
        auto& sites = panels[p].sites;
        TakenSites out{p, {}, {}};
        if (placesWholePage(sites, page.indices, page.siteIDs)) {
            out.indices = page.indices;
            out.sites = std::exchange(sites, {});
        } else if (page.indices.size() <= fewSites && strictlyAscending(page.indices)) {
            // From the last place back, so the places before stay where they were.
            for (qsizetype place = page.indices.size() - 1; place >= 0; --place) {
                const int i = page.indices[place];
                if (i < 0 || i >= sites.size() || !carriesID(std::as_const(sites)[i], page.siteIDs[place]))
                    continue;
                out.indices.prepend(i);
                out.sites.insert(0, sites.takeAt(i));
            }
        } else {
            // One pass over the page: a place whose site no longer carries
            // the recorded id (a step replayed against a document that
            // changed beside the stack) leaves that site alone.
            const auto& old = std::as_const(sites);
            ChunkedList<Site> kept;
            kept.reserve(old.size());
            qsizetype place = 0;
            for (int i = 0; i < old.size(); ++i) {
                while (place < page.indices.size() && page.indices[place] < i)
                    ++place;
                if (place < page.indices.size() && page.indices[place] == i
                    && carriesID(old[i], page.siteIDs[place])) {
                    out.indices.append(i);
                    out.sites.append(old[i]);
                } else {
                    kept.append(old[i]);
                }
            }
            if (!out.sites.isEmpty())
                sites = std::move(kept);
        }
        if (out.sites.isEmpty())
            continue;
        count += out.sites.size();
        taken.append(std::move(out));
    }
    if (taken.isEmpty())
        return taken;
    setQmrfFile(document);
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
    QList<int> changedPanels;
    for (const TakenSites& out : std::as_const(taken))
        changedPanels.append(out.panelIndex);
    const TakenSites& first = taken.first();
    notifySitesChanged({first.panelIndex, first.indices.first(), idOf(first.sites.first())}, count, changedPanels,
                       document);
    markEdited();
    return taken;
}

QList<QMRFFileHandler::PagePlaces> QMRFFileHandler::insertSiteRecords(QList<TakenSites> taken)
{
    finishEditsUnderWay();
    QList<PagePlaces> inserted;
    if (!m_qmrfFile || taken.isEmpty())
        return inserted;
    QMRFFile document = *m_qmrfFile;
    auto& panels = document.zedocument.greetingCard.panels;
    qsizetype count = 0;
    for (TakenSites& in : taken) {
        const int p = in.panelIndex;
        if (!inRange(p, panels.size()) || in.sites.isEmpty() || in.indices.size() != in.sites.size())
            continue;
        auto& sites = panels[p].sites;
        PagePlaces at{p, {}, {}};
        at.indices.reserve(in.sites.size());
        at.siteIDs.reserve(in.sites.size());
        if (sites.isEmpty()) {
            // Nothing to merge with: the sites make the page as they are.
            for (qsizetype k = 0; k < in.sites.size(); ++k) {
                at.indices.append(int(k));
                at.siteIDs.append(idOf(std::as_const(in.sites)[k]));
            }
            sites = std::move(in.sites);
        } else if (in.sites.size() <= fewSites && strictlyAscending(in.indices)) {
            // Each at its place, or on top when its place lies beyond the page's end.
            for (qsizetype k = 0; k < in.sites.size(); ++k) {
                const qsizetype place = std::clamp<qsizetype>(in.indices[k], 0, sites.size());
                at.indices.append(int(place));
                at.siteIDs.append(idOf(std::as_const(in.sites)[k]));
                sites.insert(place, std::as_const(in.sites)[k]);
            }
        } else {
            // The page's sites and the returning ones merged in one pass; one
            // whose place lies beyond the page's end goes on top. Sites the
            // step alone holds move; others are copied.
            const ChunkedList<Site> old = std::exchange(sites, {});
            const bool own = in.sites.isDetached();
            sites.reserve(old.size() + in.sites.size());
            qsizetype kept = 0;
            for (qsizetype k = 0; k < in.sites.size(); ++k) {
                while (kept < old.size() && sites.size() < in.indices[k])
                    sites.append(old[kept++]);
                at.indices.append(int(sites.size()));
                at.siteIDs.append(idOf(std::as_const(in.sites)[k]));
                if (own)
                    sites.append(std::move(in.sites[k]));
                else
                    sites.append(std::as_const(in.sites)[k]);
            }
            while (kept < old.size())
                sites.append(old[kept++]);
        }
        count += at.indices.size();
        inserted.append(std::move(at));
    }
    if (inserted.isEmpty())
        return inserted;
    setQmrfFile(document);
    if (m_wrapper)
        m_wrapper->selectionManager().deselectAll();
    QList<int> changedPanels;
    for (const PagePlaces& at : std::as_const(inserted))
        changedPanels.append(at.panelIndex);
    const PagePlaces& first = inserted.first();
    notifySitesChanged({first.panelIndex, first.indices.first(), first.siteIDs.first()}, count, changedPanels,
                       document);
    markEdited();
    return inserted;
}

// --- Geometry ---------------------------------------------------------------

void QMRFFileHandler::announcePlacementChange(const QString& siteID)
{
    // The flag itself follows the edit and the undo stack; this only repeats it.
    post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), isDocumentEdited()}});
    postPlacementChange(siteID);
}

bool QMRFFileHandler::editGeometry(const QString& siteID, QUndoStack* undoStack, const QString& actionName,
                                   const std::function<void(Placement&)>& change, bool deferredAnnouncement)
{
    finishEditsUnderWay();
    if (!m_qmrfFile) {
        DiagnosticLog::line(QStringLiteral("  ❌ No QMRF file available"));
        return false;
    }
    const auto location = locateSite(siteID, *m_qmrfFile);
    if (!location) {
        DiagnosticLog::line(QStringLiteral("  ❌ Site not found"));
        return false;
    }
    const Placement old =
        qmrfFile()->zedocument.greetingCard.panels[location->panelIndex].sites[location->siteIndex].placement;
    Placement changed = old;
    change(changed);
    // Non-finite values (a division by a zero scale, say) never enter the document.
    if (!isFinitePlacement(changed))
        return false;
    // Nothing moves: no step, and the edited mark stays as it was.
    if (changed == old)
        return true;

    auto store = [this, siteID, deferredAnnouncement](const Placement& placement) {
        if (!changeSiteByID(siteID, [&](Site& s) { s.placement = placement; }))
            return;
        if (deferredAnnouncement)
            defer([this, siteID] { announcePlacementChange(siteID); });
    };
    store(changed);
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, actionName, [store, old] { store(old); }, [store, changed] { store(changed); });
    return true;
}

bool QMRFFileHandler::moveSite(const QString& siteID, double dx, double dy, QUndoStack* undoStack)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    return editGeometry(siteID, undoStack, QStringLiteral("Move Object"),
                        [dx, dy](Placement& p) {
                            p.pivot.x += dx;
                            p.pivot.y += dy;
                        },
                        true);
}

bool QMRFFileHandler::rotateSite(const QString& siteID, double angle, QUndoStack* undoStack)
{
    if (!std::isfinite(angle))
        return false;
    return editGeometry(siteID, undoStack, QStringLiteral("Rotate Object"),
                        [angle](Placement& p) { p.baselineAngle = angle; }, true);
}

bool QMRFFileHandler::resizeSite(const QString& siteID, const Placement& placement, QUndoStack* undoStack)
{
    if (!isFinitePlacement(placement))
        return false;
    return editGeometry(siteID, undoStack, QStringLiteral("Resize Object"),
                        [&placement](Placement& p) { p = placement; }, true);
}

bool QMRFFileHandler::skewSite(const QString& siteID, double skew, QUndoStack* undoStack)
{
    if (!std::isfinite(skew))
        return false;
    return editGeometry(siteID, undoStack, QStringLiteral("Skew Object"), [skew](Placement& p) { p.skew = skew; },
                        false);
}

bool QMRFFileHandler::moveGroup(const QSet<QString>& siteIDs, double dx, double dy, QUndoStack* undoStack)
{
    if (siteIDs.isEmpty())
        return false;
    if (!m_qmrfFile) {
        DiagnosticLog::line(QStringLiteral("  ❌ No QMRF file available"));
        return false;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    GroupMove move;
    move.ids = siteIDs;
    move.sites.dx = dx;
    move.sites.dy = dy;
    move.registers = true;
    move.undoStack = undoStack;
    return storeGroupMove(std::move(move));
}

QMRFFileHandler::GroupMoveResult QMRFFileHandler::workOutGroupMove(QMRFFile document, const GroupMove& move)
{
    GroupMoveResult result;
    MovedSites& moved = result.sites;
    const auto& panels = std::as_const(document).zedocument.greetingCard.panels;
    if (!move.ids.isEmpty()) {
        // Each id's first site, in one walk that ends once every id is found;
        // what would not move, or would leave finite numbers, stays out.
        moved.dx = move.sites.dx;
        moved.dy = move.sites.dy;
        QSet<QString> seen;
        seen.reserve(move.ids.size());
        for (qsizetype p = 0; p < panels.size() && seen.size() < move.ids.size(); ++p) {
            const auto& sites = panels[p].sites;
            for (qsizetype i = 0; i < sites.size(); ++i) {
                const Site& site = sites[i];
                if (!site.siteUUID || !move.ids.contains(*site.siteUUID) || seen.contains(*site.siteUUID))
                    continue;
                seen.insert(*site.siteUUID);
                Placement placement = site.placement;
                placement.pivot.x += moved.dx;
                placement.pivot.y += moved.dy;
                if (!isFinitePlacement(placement) || placement == site.placement)
                    continue;
                moved.places.append({int(p), int(i), *site.siteUUID});
                moved.before.append(site.placement.pivot);
            }
        }
        result.found = !seen.isEmpty();
    } else {
        moved = move.sites;
        result.found = true;
    }

    // Only the pivots are written. A site found elsewhere than the step kept
    // (the document changed beside the stack) is looked up by its id.
    std::optional<QHash<QString, SiteLocation>> located;
    auto& writable = document.zedocument.greetingCard.panels;
    for (qsizetype k = 0; k < moved.places.size(); ++k) {
        SitePlace place = moved.places[k];
        if (!siteStandsAt(document, SiteLocation{place.panelIndex, place.siteIndex}, place.siteID)) {
            if (!located)
                located = siteLocations(document);
            const auto at = located->constFind(place.siteID);
            if (at == located->cend())
                continue;
            place.panelIndex = at->panelIndex;
            place.siteIndex = at->siteIndex;
        }
        Placement::Pivot pivot = moved.before[k];
        if (move.forward) {
            pivot.x += moved.dx;
            pivot.y += moved.dy;
        }
        writable[place.panelIndex].sites[place.siteIndex].placement.pivot = pivot;
        if (result.count++ == 0)
            result.first = place;
        if (!result.panels.contains(place.panelIndex))
            result.panels.append(place.panelIndex);
    }
    result.document = std::move(document);
    return result;
}

bool QMRFFileHandler::storeGroupMove(GroupMove move)
{
    if (!m_qmrfFile)
        return false;
    move.session = m_documentSession;
    const qsizetype size = move.ids.isEmpty() ? move.sites.places.size() : move.ids.size();
    if (size < m_groupMovesOnWorkerFrom && m_groupMoves.isEmpty() && !m_runningGroupMove) {
        GroupMoveResult result = workOutGroupMove(*m_qmrfFile, move);
        const bool found = result.found;
        applyGroupMove(move, std::move(result));
        return found;
    }
    // A move of many sites copies the pages it writes, which takes long on
    // a page of many sites: that is done on a worker, and its end stored.
    // Its step is registered now, in the order the user asked, and learns
    // its sites once they are worked out.
    if (move.registers) {
        move.learnt = std::make_shared<MovedSites>();
        registerGroupMove(move.undoStack, move.learnt);
        move.registers = false;
        move.forward = true;
    }
    backgroundWorkStarted();
    m_groupMoves.append(std::move(move));
    startNextGroupMove();
    return true;
}

void QMRFFileHandler::registerGroupMove(QUndoStack* undoStack, std::shared_ptr<const MovedSites> sites)
{
    followUndoStack(undoStack);
    const auto replay = [this, sites, stack = QPointer<QUndoStack>(undoStack)](bool forward) {
        GroupMove step;
        step.sites = *sites;
        step.forward = forward;
        step.undoStack = stack;
        storeGroupMove(std::move(step));
    };
    EditUndo::registerStep(
        undoStack, this, QStringLiteral("Move Group"), [replay] { replay(false); }, [replay] { replay(true); });
}

void QMRFFileHandler::startNextGroupMove()
{
    if (m_runningGroupMove || m_groupMoves.isEmpty())
        return;
    GroupMove move = m_groupMoves.takeFirst();
    if (m_closing || !m_qmrfFile || move.session != m_documentSession) {
        // Asked of a document that is no longer open.
        startNextGroupMove();
        backgroundWorkDone();
        return;
    }
    auto* watcher = new QFutureWatcher<GroupMoveResult>(this);
    m_runningGroupMove = RunningGroupMove{move, m_documentGeneration, {}, watcher};
    connect(watcher, &QFutureWatcher<GroupMoveResult>::finished, this, [this] {
        const bool over = takeRunningGroupMove();
        startNextGroupMove();
        if (over)
            backgroundWorkDone();
    });
    m_runningGroupMove->future =
        QtConcurrent::run(&m_context.backgroundPool(), &QMRFFileHandler::workOutGroupMove, *m_qmrfFile, move);
    watcher->setFuture(m_runningGroupMove->future);
}

bool QMRFFileHandler::takeRunningGroupMove()
{
    RunningGroupMove running = std::move(*m_runningGroupMove);
    m_runningGroupMove.reset();
    running.watcher->disconnect(this);
    running.watcher->deleteLater();
    const bool open = !m_closing && m_qmrfFile && running.move.session == m_documentSession;
    if (open && running.generation != m_documentGeneration) {
        // Another edit was stored meanwhile: worked out again from it.
        m_groupMoves.prepend(std::move(running.move));
        return false;
    }
    if (open && running.future.resultCount() > 0)
        applyGroupMove(running.move, running.future.takeResult());
    return true;
}

void QMRFFileHandler::finishEditsUnderWay()
{
    qsizetype over = 0;
    if (m_runningGroupMove) {
        m_runningGroupMove->future.waitForFinished();
        over += takeRunningGroupMove();
    }
    while (!m_groupMoves.isEmpty()) {
        const GroupMove move = m_groupMoves.takeFirst();
        if (!m_closing && m_qmrfFile && move.session == m_documentSession)
            applyGroupMove(move, workOutGroupMove(*m_qmrfFile, move));
        ++over;
    }
    for (; over > 0; --over)
        backgroundWorkDone();
}

void QMRFFileHandler::applyGroupMove(const GroupMove& move, GroupMoveResult result)
{
    if (move.learnt)
        *move.learnt = result.sites;
    if (!result.found) {
        DiagnosticLog::line(QStringLiteral("  ❌ Site not found"));
        return;
    }
    // What does not move needs no step.
    if (result.count == 0)
        return;
    // A replayed step's end is stored as its replay: nothing registers
    // meanwhile, and the edited flag stays as the stack's place set it.
    const bool replay = !move.registers && !move.learnt;
    std::optional<EditUndo::ReplayMark> replaying;
    if (replay)
        replaying.emplace(move.undoStack);
    // The document before is let go on a worker: when nothing else holds its
    // pages, the sites the move copied are freed there.
    m_context.backgroundPool().start([previous = std::exchange(m_qmrfFile, std::nullopt)]() mutable {
        previous.reset();
    });
    setQmrfFile(std::move(result.document));
    notifySitesChanged(result.first, result.count, result.panels, *m_qmrfFile);
    if (!replay)
        markEdited();
    defer([this, id = result.first.siteID] { announcePlacementChange(id); });
    if (move.registers)
        registerGroupMove(move.undoStack, std::make_shared<const MovedSites>(std::move(result.sites)));
}

// --- The whole document -----------------------------------------------------

bool QMRFFileHandler::replaceDocument(QMRFFile document, QUndoStack* undoStack, const QString& actionName)
{
    finishEditsUnderWay();
    if (!m_qmrfFile)
        return false;
    // The two values share everything the change did not touch, so the step
    // holds little more than the pages and sites it changed.
    auto store = [this](const QMRFFile& value) {
        if (!m_qmrfFile)
            return;
        setQmrfFile(value);
        markEdited();
        post(NotificationNames::DocumentDidChangeEditedState, {{QStringLiteral("isEdited"), isDocumentEdited()}});
        refreshPageThumbnails();
    };
    QMRFFile previous = *m_qmrfFile;
    store(document);
    followUndoStack(undoStack);
    EditUndo::registerStep(
        undoStack, this, actionName, [store, previous = std::move(previous)] { store(previous); },
        [store, document = std::move(document)] { store(document); });
    return true;
}

void QMRFFileHandler::refreshPageThumbnails()
{
    if (!m_qmrfFile)
        return;
    const int panels = int(m_qmrfFile->zedocument.greetingCard.panels.size());
    for (int panel = 0; panel < panels; ++panel)
        m_thumbnailRefresh.request(panel, PageThumbnailRefresh::Listing::replace);
}
