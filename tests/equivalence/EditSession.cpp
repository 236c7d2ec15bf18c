#include "EditSession.h"
#include "EquivalenceSupport.h"
#include "QmrfToolRun.h"

#include "app/AppServices.h"
#include "canvas/CanvasScene.h"
#include "canvas/DocumentPageSource.h"
#include "canvas/PageGeometry.h"
#include "canvas/SiteGeometry.h"
#include "canvas/TextBoxGrowth.h"
#include "editing/EditingServices.h"
#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"
#include "editing/PanelStateManager.h"
#include "editing/QMRFFileHandler.h"
#include "editing/SiteSelectionManager.h"
#include "editor/EditorDocument.h"
#include "library/BackupService.h"
#include "platform/NotificationCenter.h"
#include "platform/RichText.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QUndoStack>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <random>

namespace equivalence {

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

constexpr qint64 textType = 8;

// The designs sessions are run on, and the one their pictures are brought from.
const QStringList sessionDesigns = {
    QStringLiteral("Layouts/Greeting Cards/Birthday/Balloons.qmrf"),
};

const QStringList families = {QStringLiteral("Helvetica"), QStringLiteral("Liberation Serif"),
                              QStringLiteral("Times-Roman"), QStringLiteral("DejaVu Sans")};
const QStringList words = {QStringLiteral("Hello"), QStringLiteral("there"), QStringLiteral("Supercalifragilistic"),
                           QStringLiteral("party"), QStringLiteral("and"), QStringLiteral("now"),
                           QStringLiteral("Third line")};
const QStringList kinds = {QStringLiteral("text"), QStringLiteral("graphic"), QStringLiteral("shape"),
                           QStringLiteral("frame")};

} // namespace

QStringList generateSession(std::uint64_t seed, int steps)
{
    std::mt19937_64 random(seed);
    auto pick = [&](int n) { return int(random() % std::uint64_t(std::max(1, n))); };
    auto number = [&](double low, double high) {
        return low + (high - low) * double(random() % 10001) / 10000.0;
    };
    auto fmt = [](double v) { return QString::number(v, 'f', 2); };
    auto site = [&] { return QString::number(pick(40)); };
    auto textStyle = [&] {
        const double sizes[] = {8, 11.5, 12, 18.25, 24, 36, 72};
        return QStringLiteral("%1 %2 %3 %4")
            .arg(sizes[pick(7)])
            .arg(pick(3) == 0)
            .arg(pick(4) == 0)
            .arg(QString(families[pick(families.size())]).replace(u' ', u'_'));
    };
    auto text = [&] {
        QStringList lines;
        for (int i = 0, n = 1 + pick(3); i < n; ++i)
            lines << words[pick(words.size())];
        return lines.join(u'|');
    };
    QStringList session;
    for (int i = 0; i < steps; ++i) {
        switch (pick(20)) {
        case 0:
        case 1: session << QStringLiteral("insert-text %1 %2").arg(textStyle(), text()); break;
        case 2: session << QStringLiteral("bring %1").arg(kinds[pick(kinds.size())]); break;
        case 3: session << QStringLiteral("format %1 %2").arg(site(), textStyle()); break;
        case 4: session << QStringLiteral("type %1 %2").arg(site(), words[pick(words.size())]); break;
        case 5: session << QStringLiteral("arc %1 %2").arg(site(), QStringList{"up", "down", "straight"}[pick(3)]); break;
        case 6: session << QStringLiteral("move %1 %2 %3").arg(site(), fmt(number(-800, 800)), fmt(number(-800, 800))); break;
        case 7: session << QStringLiteral("resize %1 %2 %3").arg(site(), fmt(number(0.3, 2.5)), fmt(number(0.3, 2.5))); break;
        case 8: session << QStringLiteral("rotate %1 %2").arg(site(), fmt(number(-3.14, 3.14))); break;
        case 9: session << QStringLiteral("group %1 %2").arg(site(), site()); break;
        case 10: session << QStringLiteral("ungroup %1").arg(site()); break;
        case 11: session << QStringLiteral("%1 %2").arg(QStringList{"front", "back", "forward", "backward"}[pick(4)], site()); break;
        case 12: session << QStringLiteral("copy %1 %2").arg(site(), site()); break;
        case 13: session << QStringLiteral("cut %1").arg(site()); break;
        case 14: session << QStringLiteral("paste"); break;
        case 15: session << QStringLiteral("paste-other"); break;
        case 16: session << QStringLiteral("delete %1").arg(site()); break;
        case 17:
            session << QStringLiteral("page-size %1 %2 %3")
                           .arg(fmt(number(3, 9)), fmt(number(3, 9)), pick(2) ? "resize" : "keep");
            break;
        case 18: session << QStringLiteral("undo"); break;
        default: session << QStringLiteral("redo"); break;
        }
    }
    return session;
}

QString SessionFailure::line() const
{
    return QStringLiteral("after step %1, %2: %3").arg(step + 1).arg(check, detail);
}

namespace {

class Session {
public:
    Session(const QString& design, const QString& folder) : m_folder(folder), m_design(design)
    {
        m_settings = std::make_unique<SettingsStore>(folder + QStringLiteral("/settings.conf"));
        AppServices::Options options;
        options.settings = m_settings.get();
        options.center = &m_center;
        options.panelEnvironment.keyWindow = [this] { return m_key; };
        m_root = std::make_unique<AppServices>(std::move(options));
        m_edited = open(sampleRoot() + "/" + design, &m_editedWindow);
        m_other = open(sampleRoot() + "/" + design, &m_otherWindow);
        m_source = open(sampleRoot() + "/" + sessionDesigns.first(), &m_sourceWindow);
        makeKey(&m_editedWindow);
    }

    ~Session()
    {
        m_scene.reset();
        m_edited.reset();
        m_other.reset();
        m_source.reset();
        m_root.reset();
    }

    bool ready() const { return m_edited && m_other && m_source; }

    std::optional<SessionFailure> run(const QStringList& steps)
    {
        m_picturesAtStart = storedPictures(*handler().qmrfFile());
        for (const auto& [stored, count] : storedPictures(*m_source->handler().qmrfFile()).asKeyValueRange())
            m_picturesAtStart[stored] = std::max(m_picturesAtStart.value(stored), count);
        m_scene = std::make_unique<CanvasScene>(m_edited->wrapper(), m_center, m_edited->pageSource());
        m_scene->setZoom(0.5);
        for (int i = 0; i < steps.size(); ++i) {
            m_step = i;
            if (const std::optional<QString> refused = apply(steps[i]))
                return SessionFailure{i, QStringLiteral("step"), *refused};
            if (auto failure = check()) {
                // A fault being mended elsewhere: told, and the session goes on.
                const std::string pair = "session, " + failure->check.toStdString();
                if (const KnownDisagreement* known = knownFor(m_design, pair)) {
                    std::printf("known disagreement (%s): %s\n", known->fault, qPrintable(failure->line()));
                    continue;
                }
                return failure;
            }
        }
        return toolRenders();
    }

private:
    std::unique_ptr<EditorDocument> open(const QString& path, QWindow* window)
    {
        std::unique_ptr<EditorDocument> document = m_root->makeDocument(window);
        if (!document->open(path))
            return nullptr;
        document->settle(true);
        return document;
    }

    void makeKey(QWindow* window)
    {
        m_key = window;
        m_root->editing().panelState().updateKeyWindow(window);
    }

    QMRFFileHandler& handler() { return m_edited->handler(); }
    const QList<Site>& sites(EditorDocument& document)
    {
        return document.handler().qmrfFile()->zedocument.greetingCard.panels[0].sites;
    }
    SiteSelectionManager& selection() { return m_root->editing().selectionManager(); }

    // The id of the site at place `n` of the edited page, if any.
    std::optional<QString> siteAt(EditorDocument& document, const QString& n)
    {
        const QList<Site>& all = sites(document);
        if (all.isEmpty())
            return std::nullopt;
        return all[n.toInt() % all.size()].siteUUID;
    }

    void select(const QStringList& places)
    {
        QSet<QString> ids;
        for (const QString& place : places) {
            if (const auto id = siteAt(*m_edited, place))
                ids.insert(*id);
        }
        selection().setSelectedSiteIDs(ids);
    }

    void settle()
    {
        m_edited->settle(true);
        QCoreApplication::processEvents();
    }

    // The text of the site at `index` changed as the canvas changes it while
    // it is typed in: its box grows within the page, the text wrapping at
    // the page's edge (what `qmrf-tool edit`'s text does too).
    void retype(int index, const RichText& text)
    {
        const auto& card = handler().qmrfFile()->zedocument.greetingCard;
        const Site& site = card.panels[0].sites[index];
        std::optional<QSizeF> box;
        std::optional<QPointF> shift;
        if (const auto page = PageGeometry::of(card.panels[0], card.layoutInch, 72.0)) {
            const TextBoxGrowth::Grown grown =
                TextBoxGrowth::grown(SiteGeometry::initial(site, *page, SiteGeometry::isLegacyLayout(card)), text);
            box = QSizeF(grown.size.width() / page->scaleX, grown.size.height() / page->scaleY);
            shift = QPointF(grown.shift.x() / page->scaleX, grown.shift.y() / page->scaleY);
        }
        handler().changeText(0, index, text, &m_edited->undoStack(), box, shift);
    }

    static RichText::Attributes style(const QStringList& words)
    {
        RichText::Attributes attributes = RichText::defaultAttributes();
        attributes.size = words.value(0).toDouble();
        attributes.bold = words.value(1) == u"1";
        attributes.italic = words.value(2) == u"1";
        attributes.family = QString(words.value(3)).replace(u'_', u' ');
        attributes.fontName = attributes.family;
        return attributes;
    }

    // Carries out one step; why it could not be read, if so.
    std::optional<QString> apply(const QString& step)
    {
        const QStringList w = step.split(u' ', Qt::SkipEmptyParts);
        if (w.isEmpty())
            return std::nullopt;
        const QString& verb = w[0];
        QUndoStack* stack = &m_edited->undoStack();
        makeKey(&m_editedWindow);
        m_pastedExpected.reset();
        m_typed.reset();
        if (verb == u"insert-text" && w.size() >= 6) {
            // Insert > Text..., then the text typed and formatted in it.
            const std::optional<QString> id = m_edited->insertNewText(0, QString(w[4]).replace(u'_', u' '));
            settle();
            const QList<Site>& all = sites(*m_edited);
            for (int index = 0; id && index < all.size(); ++index) {
                if (all[index].siteUUID == id) {
                    m_typed = *id;
                    retype(index, RichText(w.mid(5).join(u' ').replace(u'|', u'\n'), style(w.mid(1, 4))));
                    break;
                }
            }
        } else if ((verb == u"format" || verb == u"type") && w.size() >= 3) {
            const QList<Site>& all = sites(*m_edited);
            if (all.isEmpty())
                return std::nullopt;
            const int index = w[1].toInt() % int(all.size());
            const Site& site = all[index];
            if (site.type != textType || !site.keyedData)
                return std::nullopt;
            const RichText current = *site.keyedData;
            const RichText changed = verb == u"format"
                                         ? RichText(current.plainText(), style(w.mid(2, 4)))
                                         : RichText(current.plainText() + u' ' + w.mid(2).join(u' '),
                                                    current.runs().isEmpty() ? RichText::defaultAttributes()
                                                                             : current.runs().last().attributes);
            if (site.siteUUID)
                m_typed = *site.siteUUID;
            retype(index, changed);
        } else if (verb == u"arc" && w.size() == 3) {
            select({w[1]});
            handler().applyArc(w[2] == u"up" ? QMRFFileHandler::arcUp
                               : w[2] == u"down" ? QMRFFileHandler::arcDown
                                                 : QMRFFileHandler::arcNone,
                               stack);
        } else if (verb == u"move" && w.size() == 4) {
            if (const auto id = siteAt(*m_edited, w[1]))
                handler().moveSite(*id, w[2].toDouble(), w[3].toDouble(), stack);
        } else if (verb == u"resize" && w.size() == 4) {
            if (const auto id = siteAt(*m_edited, w[1])) {
                for (const Site& site : sites(*m_edited)) {
                    if (site.siteUUID == id) {
                        Site::Placement placement = site.placement;
                        placement.length *= w[2].toDouble();
                        placement.breadth *= w[3].toDouble();
                        handler().resizeSite(*id, placement, stack);
                        break;
                    }
                }
            }
        } else if (verb == u"rotate" && w.size() == 3) {
            if (const auto id = siteAt(*m_edited, w[1]))
                handler().rotateSite(*id, w[2].toDouble(), stack);
        } else if (verb == u"group" && w.size() == 3) {
            select({w[1], w[2]});
            m_center.post(NotificationNames::GroupItemsAction);
        } else if (verb == u"ungroup" && w.size() == 2) {
            select({w[1]});
            m_center.post(NotificationNames::UngroupItemsAction);
        } else if ((verb == u"front" || verb == u"back" || verb == u"forward" || verb == u"backward") && w.size() == 2) {
            select({w[1]});
            m_center.post(verb == u"front"     ? NotificationNames::BringToFrontAction
                          : verb == u"back"    ? NotificationNames::SendToBackAction
                          : verb == u"forward" ? NotificationNames::BringForwardAction
                                               : NotificationNames::SendBackwardAction);
        } else if (verb == u"copy" && w.size() >= 2) {
            select(w.mid(1));
            m_copied = selection().selectedSiteIDs().size();
            if (!handler().copySelectedSites())
                m_copied = 0;
        } else if (verb == u"cut" && w.size() == 2) {
            select({w[1]});
            m_copied = selection().selectedSiteIDs().size();
            if (!handler().cutSelectedSites(stack))
                m_copied = 0;
        } else if (verb == u"paste" || verb == u"paste-other") {
            EditorDocument& target = verb == u"paste" ? *m_edited : *m_other;
            if (verb == u"paste-other")
                makeKey(&m_otherWindow);
            const qsizetype before = sites(target).size();
            if (m_copied > 0 && target.handler().pasteSites(0, &target.undoStack()))
                target.settle(true);
            if (verb == u"paste-other") {
                if (m_copied > 0 && sites(target).size() != before + m_copied)
                    m_lost = QStringLiteral("%1 of %2 copied objects pasted into the second design")
                                 .arg(sites(target).size() - before)
                                 .arg(m_copied);
                makeKey(&m_editedWindow);
            } else if (m_copied > 0) {
                m_pastedExpected = before + m_copied;
            }
        } else if (verb == u"bring" && w.size() == 2) {
            // A site of that kind, copied from another design and pasted: an
            // insertion with its pictures.
            const qint64 wanted = w[1] == u"text" ? textType : w[1] == u"graphic" ? 512 : w[1] == u"shape" ? 1024 : 2560;
            makeKey(&m_sourceWindow);
            for (const Site& site : sites(*m_source)) {
                if (site.type == wanted && site.siteUUID) {
                    selection().setSelectedSiteIDs({*site.siteUUID});
                    m_source->handler().copySelectedSites();
                    m_copied = 1;
                    break;
                }
            }
            makeKey(&m_editedWindow);
            const qsizetype before = sites(*m_edited).size();
            if (m_copied > 0 && handler().pasteSites(0, stack))
                m_pastedExpected = before + m_copied;
        } else if (verb == u"delete" && w.size() == 2) {
            select({w[1]});
            handler().deleteSelectedSites(stack);
        } else if (verb == u"page-size" && w.size() == 4) {
            m_edited->applyPageSize(w[1].toDouble(), w[2].toDouble(), w[3] == u"resize", QStringLiteral("in"));
        } else if (verb == u"undo") {
            if (stack->canUndo())
                stack->undo();
        } else if (verb == u"redo") {
            if (stack->canRedo())
                stack->redo();
        } else {
            return QStringLiteral("cannot read \"%1\"").arg(step);
        }
        settle();
        return std::nullopt;
    }

    std::optional<SessionFailure> fail(const QString& check, const QString& detail) const
    {
        return SessionFailure{m_step, check, detail};
    }

    std::optional<SessionFailure> check()
    {
        const QMRFFile& document = *handler().qmrfFile();
        const auto& card = document.zedocument.greetingCard;
        const double inch = card.layoutInch;
        // Nothing lost that a paste copied.
        if (!m_lost.isEmpty())
            return fail(QStringLiteral("paste"), std::exchange(m_lost, {}));
        if (m_pastedExpected && sites(*m_edited).size() != *m_pastedExpected)
            return fail(QStringLiteral("paste"), QStringLiteral("%1 objects on the page after a paste, not %2")
                                                     .arg(sites(*m_edited).size())
                                                     .arg(*m_pastedExpected));
        // Every site within sane bounds; a text the step typed or formatted
        // within its page, as turned there.
        for (const auto& panel : card.panels) {
            const double w = panel.layoutWidth;
            const double h = panel.layoutHeight;
            for (const Site& site : panel.sites) {
                const auto& p = site.placement;
                const bool finite = std::isfinite(p.pivot.x) && std::isfinite(p.pivot.y) && std::isfinite(p.length)
                                    && std::isfinite(p.breadth) && std::isfinite(p.baselineAngle);
                if (!finite || p.length <= 0 || p.breadth <= 0 || p.length > 20 * std::max(w, h)
                    || p.breadth > 20 * std::max(w, h) || std::abs(p.pivot.x) > 10 * w || std::abs(p.pivot.y) > 10 * h)
                    return fail(QStringLiteral("bounds"), QStringLiteral("site %1 at %2, %3 of %4 x %5")
                                                              .arg(site.id())
                                                              .arg(p.pivot.x)
                                                              .arg(p.pivot.y)
                                                              .arg(p.length)
                                                              .arg(p.breadth));
                if (site.type == textType && site.siteUUID && site.siteUUID == m_typed) {
                    const double slack = 0.02 * inch;
                    const double c = std::abs(std::cos(p.baselineAngle));
                    const double s = std::abs(std::sin(p.baselineAngle));
                    if (std::abs(p.pivot.x) + (p.length * c + p.breadth * s) / 2 > w / 2 + slack
                        || std::abs(p.pivot.y) + (p.length * s + p.breadth * c) / 2 > h / 2 + slack)
                        return fail(QStringLiteral("typed text within its page"),
                                    QStringLiteral("text %1 of %2 x %3 in turned %8 at %4, %5 in on a page of %6 x %7 in")
                                        .arg(site.id())
                                        .arg(p.length / inch)
                                        .arg(p.breadth / inch)
                                        .arg(p.pivot.x / inch)
                                        .arg(p.pivot.y / inch)
                                        .arg(w / inch)
                                        .arg(h / inch)
                                        .arg(p.baselineAngle));
                }
            }
        }
        // No picture stored twice (a design may hold one picture under
        // several ids as it was made; the session adds no such copy).
        if (storedTwice(storedPictures(document), m_picturesAtStart))
            return fail(QStringLiteral("pictures"), QStringLiteral("a picture is stored twice"));
        // Undo then redo gives back the same document.
        QUndoStack& stack = m_edited->undoStack();
        const QByteArray now = dump(document);
        if (stack.canUndo()) {
            stack.undo();
            settle();
            stack.redo();
            settle();
            if (dump(*handler().qmrfFile()) != now)
                return fail(QStringLiteral("undo and redo"), QStringLiteral("the document differs after undo and redo"));
        }
        // Saved and read again: the same document.
        const QString saved = m_folder + QStringLiteral("/session.qmrf");
        if (const auto error = handler().saveAs(saved, m_edited->wrapper().get()))
            return fail(QStringLiteral("save"), QStringLiteral("not saved"));
        QFile file(saved);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("save"), QStringLiteral("not written"));
        const auto read = QMRFFile::parse(file.readAll());
        if (!read)
            return fail(QStringLiteral("save and reopen"), QStringLiteral("the saved file does not read"));
        if (const QByteArray before = dump(document), after = dump(*read); before != after)
            return fail(QStringLiteral("save and reopen"),
                        QStringLiteral("the design read back differs, %1")
                            .arg(QString::fromStdString(firstDifference(before, after))));
        // The canvas draws what the page source draws (the page, without
        // the frames of a selection).
        selection().deselectAll();
        QString notDrawn;
        const QImage shown = drawn(*m_scene, m_edited->handler(), &notDrawn);
        if (shown.isNull())
            return fail(QStringLiteral("canvas"), notDrawn);
        const QImage page = m_edited->pages(SiteArtwork::Download::never)(0, 36);
        m_checked = true;
        const double share = differingShare(shown, page);
        if (share > 0.01) {
            if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
                shown.save(shots + QStringLiteral("/session-step%1-canvas.png").arg(m_step + 1));
                page.save(shots + QStringLiteral("/session-step%1-render.png").arg(m_step + 1));
                QFile::copy(saved, shots + QStringLiteral("/session-step%1.qmrf").arg(m_step + 1));
            }
        }
        if (share > 0.01)
            return fail(QStringLiteral("canvas and render"),
                        QStringLiteral("%1 % of the pixels differ").arg(share * 100, 0, 'f', 2));
        return std::nullopt;
    }

    // The page `scene` shows once built with every picture drawn; none,
    // with the reason in `why`, when it is not.
    QImage drawn(CanvasScene& scene, const QMRFFileHandler& handler, QString* why)
    {
        // The canvas begins its build again on the next turn of the event loop.
        QCoreApplication::processEvents();
        if (!QTest_waitFor([&] { return !scene.isBuilding() && !scene.hasPendingArtwork(); })) {
            *why = QStringLiteral("the page is not built");
            return {};
        }
        // At the page's own scale, as the window shows it at this zoom: the
        // image's last row and column hold what is left of the page.
        QImage shown(scene.canvasSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        const auto paint = [&] {
            shown.fill(Qt::white);
            QPainter painter(&shown);
            scene.render(&painter, QRectF(QPointF(0, 0), scene.canvasSize()), scene.sceneRect());
        };
        paint();
        // PDF artwork is rendered, and a raster picture decoded at the size
        // drawn, off the main thread once the paint above asked for it.
        if (!QTest_waitFor([&] { return !scene.hasPendingArtwork() && !handler.hasBackgroundWork(); })) {
            *why = QStringLiteral("pictures not drawn");
            return {};
        }
        paint();
        return shown;
    }

    // At the end, the tool's render of the saved session draws what a
    // window's canvas draws of the same file opened. (Its stacking order is
    // the one an opened document starts with: the order the user arranged
    // is not kept in the file.)
    std::optional<SessionFailure> toolRenders()
    {
        if (!m_checked)
            return std::nullopt;
        QTemporaryDir home;
        const QString saved = m_folder + QStringLiteral("/session.qmrf");
        const QString png = m_folder + QStringLiteral("/session.png");
        ToolRunOptions options;
        options.environment = [](QProcessEnvironment& env) {
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        };
        const ToolRun run = runQmrfTool(home, {"render", saved, png, "--page", "0", "--dpi", "36"}, options);
        if (run.exitCode != 0)
            return fail(QStringLiteral("the tool's render"), QStringLiteral("render failed: %1").arg(run.err));
        QWindow window;
        const std::unique_ptr<EditorDocument> opened = open(saved, &window);
        if (!opened)
            return fail(QStringLiteral("the tool's render"), QStringLiteral("the saved session does not open"));
        makeKey(&window);
        QImage shown;
        QString notDrawn;
        {
            CanvasScene scene(opened->wrapper(), m_center, opened->pageSource());
            scene.setZoom(0.5);
            shown = drawn(scene, opened->handler(), &notDrawn);
        }
        if (shown.isNull())
            return fail(QStringLiteral("the tool's render"), QStringLiteral("the opened session's canvas: %1").arg(notDrawn));
        const double share = differingShare(shown, QImage(png));
        if (share <= 0.01)
            return std::nullopt;
        if (const QString shots = qEnvironmentVariable("QUILLORY_EQUIVALENCE_SHOTS"); !shots.isEmpty()) {
            shown.save(shots + QStringLiteral("/session-end-canvas.png"));
            QFile::copy(png, shots + QStringLiteral("/session-end-tool.png"));
            QFile::copy(saved, shots + QStringLiteral("/session-end.qmrf"));
        }
        const std::optional<SessionFailure> failure =
            fail(QStringLiteral("the tool's render"),
                 QStringLiteral("%1 % of the pixels differ from the canvas").arg(share * 100, 0, 'f', 2));
        if (const KnownDisagreement* known = knownFor(m_design, "session, the tool's render")) {
            std::printf("known disagreement (%s): %s\n", known->fault, qPrintable(failure->line()));
            return std::nullopt;
        }
        return failure;
    }

    template <typename Condition>
    static bool QTest_waitFor(Condition condition)
    {
        const QDeadlineTimer deadline(20000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    QString m_folder;
    QString m_design;
    NotificationCenter m_center;
    std::unique_ptr<SettingsStore> m_settings;
    QWindow m_editedWindow;
    QWindow m_otherWindow;
    QWindow m_sourceWindow;
    QWindow* m_key = nullptr;
    std::unique_ptr<AppServices> m_root;
    std::unique_ptr<EditorDocument> m_edited;
    std::unique_ptr<EditorDocument> m_other;
    std::unique_ptr<EditorDocument> m_source;
    std::unique_ptr<CanvasScene> m_scene;
    // The text the step typed or formatted, if it did.
    std::optional<QString> m_typed;
    QHash<QByteArray, int> m_picturesAtStart;
    bool m_checked = false; // a step was checked, so the session was saved
    qsizetype m_copied = 0;
    std::optional<qsizetype> m_pastedExpected;
    QString m_lost;
    int m_step = 0;
};

} // namespace

std::optional<SessionFailure> runSession(const QString& design, const QStringList& steps, const QString& folder)
{
    const std::optional<QString> library = BackupService::backupFolderURL();
    if (!library || !copySampleContent(*library))
        return SessionFailure{-1, QStringLiteral("setup"), QStringLiteral("no library folder")};
    Session session(design, folder);
    if (!session.ready())
        return SessionFailure{-1, QStringLiteral("setup"), QStringLiteral("%1 does not open").arg(design)};
    return session.run(steps);
}

QStringList shrinkSession(const QString& design, const QStringList& steps, const QString& folder,
                          const SessionFailure& failure)
{
    // Everything after the failing step is left out at once; then runs of
    // steps, halving the run's length, as long as the same check fails.
    QStringList shortest = steps.mid(0, failure.step + 1);
    for (qsizetype chunk = std::max<qsizetype>(1, shortest.size() / 2); chunk >= 1; chunk /= 2) {
        for (qsizetype start = 0; start + chunk <= shortest.size();) {
            QStringList tried = shortest;
            tried.remove(start, chunk);
            const std::optional<SessionFailure> again = runSession(design, tried, folder);
            if (again && again->check == failure.check) {
                shortest = tried.mid(0, again->step + 1);
            } else {
                start += chunk;
            }
        }
    }
    return shortest;
}

QString sessionText(const QString& design, const QStringList& steps)
{
    return QStringLiteral("design %1\n%2\n").arg(design, steps.join(u'\n'));
}

bool readSession(const QString& text, QString* design, QStringList* steps)
{
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    while (!lines.isEmpty() && lines.first().startsWith(u'#'))
        lines.removeFirst();
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("design ")))
        return false;
    *design = lines.takeFirst().mid(7);
    steps->clear();
    for (const QString& line : std::as_const(lines)) {
        if (!line.startsWith(u'#'))
            *steps << line;
    }
    return true;
}

} // namespace equivalence
