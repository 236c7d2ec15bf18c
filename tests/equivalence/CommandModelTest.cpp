// What each command of the Arrange and Edit menus, the arrow keys and the
// handles must do to a document, written as a small model kept in the test:
// the stacking order a list, the groups sets, places and sizes numbers.
// After every command, and after its Undo and its Redo, the document holds
// what the model holds, and the page shows it: where solid marks overlap, the
// topmost of the model's order is the colour seen; each mark's own corner
// shows its colour where the model puts it.
#include "OracleFixture.h"

#include "editing/EditorWrapper.h"
#include "editing/NotificationNames.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace oracle;

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// The model: what the user was shown and what each command does to it.
struct Model {
    QStringList order; // bottom first
    QSet<QSet<QString>> groups;
    std::map<QString, QPointF> pivot; // layout units, from the page's centre
    std::map<QString, QSizeF> size;

    bool operator==(const Model&) const = default;
};

// Selected ones to the top (or bottom), keeping their order among themselves.
QStringList toEnd(const QStringList& order, const QSet<QString>& selected, bool top)
{
    QStringList rest, chosen;
    for (const QString& id : order)
        (selected.contains(id) ? chosen : rest) << id;
    return top ? rest + chosen : chosen + rest;
}

// Each selected one a place up (or down), taken from the end it moves
// towards: one at that end stays, and the next one passes it, as when the
// objects are moved one at a time.
QStringList oneStep(QStringList order, const QSet<QString>& selected, bool up)
{
    if (!up)
        std::reverse(order.begin(), order.end());
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        if (selected.contains(order[i]))
            order.swapItemsAt(i, i + 1);
    }
    if (!up)
        std::reverse(order.begin(), order.end());
    return order;
}

const QColor markColours[] = {QColor(220, 30, 30), QColor(30, 160, 40), QColor(30, 60, 220), QColor(240, 190, 0),
                              QColor(150, 40, 170)};

// Five solid squares, each of 2 in, overlapping about the page's middle; a
// corner of each is its own.
MarkedTestDesign overlappingMarks()
{
    MarkedTestDesign design(QSizeF(8, 8), 1, 2048);
    const QPointF corners[] = {{1.5, 1.5}, {4.5, 1.5}, {1.5, 4.5}, {4.5, 4.5}, {3.0, 3.0}};
    for (int i = 0; i < 5; ++i)
        design.mark(0, markColours[i], QRectF(corners[i], QSizeF(2, 2)));
    return design;
}

class CommandModel : public OracleFixture {
protected:
    void start()
    {
        design = overlappingMarks();
        document = &open(design, QStringLiteral("model.qmrf"));
        // The canvas answers centring and the arrow keys.
        scene = std::make_unique<CanvasScene>(document->wrapper(), center, document->pageSource());
        scene->setZoom(1);
        scene->setUndoStackLookup([this] { return &document->undoStack(); });
        scene->setSelectedPage(0);
        QString why;
        equivalence::drawnCanvas(*scene, document->handler(), &why);
        for (const Site& site : sites()) {
            model.order << site.id();
            model.pivot[site.id()] = QPointF(site.placement.pivot.x, site.placement.pivot.y);
            model.size[site.id()] = QSizeF(site.placement.length, site.placement.breadth);
            const QColor colour = markColours[colourOf.size()];
            colourOf[site.id()] = colour;
        }
        model.order = present(document->pageSource().stackingOrder());
        ASSERT_EQ(model.order.size(), 5);
    }

    void TearDown() override
    {
        scene.reset();
        OracleFixture::TearDown();
    }

    const ChunkedList<Site>& sites() { return fileOf(*document).zedocument.greetingCard.panels[0].sites; }
    QString id(int i) { return sites()[i].id(); }

    QStringList present(QStringList order)
    {
        QSet<QString> there;
        for (const Site& site : sites())
            there.insert(site.id());
        order.removeIf([&](const QString& id) { return !there.contains(id); });
        return order;
    }

    Model held()
    {
        Model m;
        m.order = present(document->pageSource().stackingOrder());
        QSet<QString> there(m.order.cbegin(), m.order.cend());
        for (const QSet<QString>& members : document->wrapper()->selectionManager().siteGroups()) {
            const QSet<QString> left = QSet<QString>(members).intersect(there);
            if (left.size() >= 2)
                m.groups.insert(left);
        }
        for (const Site& site : sites()) {
            m.pivot[site.id()] = QPointF(site.placement.pivot.x, site.placement.pivot.y);
            m.size[site.id()] = QSizeF(site.placement.length, site.placement.breadth);
        }
        return m;
    }

    static std::string describe(const Model& m)
    {
        std::string text = "order";
        for (const QString& id : m.order)
            text += " " + id.left(6).toStdString();
        text += "; " + std::to_string(m.groups.size()) + " groups; places";
        for (const auto& [id, at] : m.pivot)
            text += " " + id.left(6).toStdString() + "@" + std::to_string(int(at.x())) + "," + std::to_string(int(at.y()));
        return text;
    }

    void expectHeld(const Model& want, const std::string& when)
    {
        document->settle(true);
        const Model got = held();
        bool same = got.order == want.order && got.groups == want.groups && got.pivot.size() == want.pivot.size();
        for (const auto& [id, at] : want.pivot) {
            const auto it = got.pivot.find(id);
            same = same && it != got.pivot.end() && std::abs(it->second.x() - at.x()) < 1e-6
                   && std::abs(it->second.y() - at.y()) < 1e-6;
            const auto size = got.size.find(id);
            same = same && size != got.size.end() && std::abs(size->second.width() - want.size.at(id).width()) < 1e-6
                   && std::abs(size->second.height() - want.size.at(id).height()) < 1e-6;
        }
        EXPECT_TRUE(same) << when << ": the document holds " << describe(got) << "\n  the model " << describe(want);
        expectShown(want, when);
    }

    // The page as the model says it looks: at each pixel the topmost mark
    // covering it, by the model's order and places.
    void expectShown(const Model& want, const std::string& when)
    {
        const double dpi = 18;
        const QImage page = drawnOf(*document, 0, dpi);
        const double scale = dpi / design.inch;
        int wrong = 0;
        std::string first;
        for (int y = 2; y < page.height(); y += 4) {
            for (int x = 2; x < page.width(); x += 4) {
                QColor expected = Qt::white;
                bool edge = false;
                for (const QString& id : want.order) {
                    const auto it = want.pivot.find(id);
                    if (it == want.pivot.end())
                        continue;
                    const QSizeF s = want.size.at(id) * scale;
                    const QPointF c(page.width() / 2.0 + it->second.x() * scale, page.height() / 2.0 + it->second.y() * scale);
                    const QRectF box(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
                    if (box.adjusted(-1.5, -1.5, 1.5, 1.5).contains(x + 0.5, y + 0.5)
                        && !box.adjusted(1.5, 1.5, -1.5, -1.5).contains(x + 0.5, y + 0.5))
                        edge = true;
                    if (box.contains(x + 0.5, y + 0.5))
                        expected = colourOf.value(id, Qt::gray);
                }
                if (edge || sameColour(page.pixel(x, y), expected, 50))
                    continue;
                if (++wrong == 1)
                    first = "at " + std::to_string(x) + ", " + std::to_string(y) + " " + QColor(page.pixel(x, y)).name().toStdString()
                            + " not " + expected.name().toStdString();
            }
        }
        EXPECT_EQ(wrong, 0) << when << ": the page does not show the model, " << first;
    }

    // A command given, then undone and redone: the document and the page
    // are the model's each time.
    void command(const std::string& name, const QSet<QString>& selection, const std::function<void()>& give,
                 const std::function<void(Model&)>& modelled)
    {
        SCOPED_TRACE(name);
        const Model before = model;
        QUndoStack& stack = document->undoStack();
        const int index = stack.index();
        document->wrapper()->selectionManager().setSelectedSiteIDs(selection);
        give();
        document->settle(true);
        QCoreApplication::processEvents();
        modelled(model);
        expectHeld(model, name);
        if (model == before)
            return;
        const int steps = stack.index() - index;
        ASSERT_GT(steps, 0) << name << " left nothing to undo";
        for (int i = 0; i < steps; ++i)
            stack.undo();
        expectHeld(before, name + ", undone");
        for (int i = 0; i < steps; ++i)
            stack.redo();
        expectHeld(model, name + ", redone");
    }

    void post(QLatin1String name, const QVariantMap& info = {}) { center.post(name, info, &document->handler()); }
    void postArrange(QLatin1String name) { center.post(name); }

    MarkedTestDesign design{QSizeF(1, 1), 1};
    EditorDocument* document = nullptr;
    std::unique_ptr<CanvasScene> scene;
    Model model;
    QHash<QString, QColor> colourOf;
};

} // namespace

// Every Arrange command on one object and on two, Group and Ungroup,
// centring across and down, the arrow keys on one object and on a group,
// a resize, Delete, Copy and Paste: each as the model has it, undone and
// redone.
TEST_F(CommandModel, EveryCommandDoesWhatTheModelDoes)
{
    start();
    const QString a = model.order[0], b = model.order[1], c = model.order[2], d = model.order[3], e = model.order[4];
    namespace N = NotificationNames;
    command("Bring to Front", {a}, [&] { postArrange(N::BringToFrontAction); },
            [&](Model& m) { m.order = toEnd(m.order, {a}, true); });
    command("Send to Back", {e}, [&] { postArrange(N::SendToBackAction); },
            [&](Model& m) { m.order = toEnd(m.order, {e}, false); });
    command("Bring Forward", {b}, [&] { postArrange(N::BringForwardAction); },
            [&](Model& m) { m.order = oneStep(m.order, {b}, true); });
    command("Send Backward", {c}, [&] { postArrange(N::SendBackwardAction); },
            [&](Model& m) { m.order = oneStep(m.order, {c}, false); });
    command("Bring to Front, two objects", {b, d}, [&] { postArrange(N::BringToFrontAction); },
            [&](Model& m) { m.order = toEnd(m.order, {b, d}, true); });
    command("Send to Back, two objects", {a, d}, [&] { postArrange(N::SendToBackAction); },
            [&](Model& m) { m.order = toEnd(m.order, {a, d}, false); });
    command("Bring Forward, two objects", {model.order[1], model.order[3]}, [&] { postArrange(N::BringForwardAction); },
            [&](Model& m) { m.order = oneStep(m.order, {m.order[1], m.order[3]}, true); });
    command("Send Backward, two objects", {model.order[2], model.order[4]}, [&] { postArrange(N::SendBackwardAction); },
            [&](Model& m) { m.order = oneStep(m.order, {m.order[2], m.order[4]}, false); });
    command("Bring Forward, the two topmost", {model.order[3], model.order[4]}, [&] { postArrange(N::BringForwardAction); },
            [&](Model& m) { m.order = oneStep(m.order, {m.order[3], m.order[4]}, true); });
    command("Send Backward, the two lowest", {model.order[0], model.order[1]}, [&] { postArrange(N::SendBackwardAction); },
            [&](Model& m) { m.order = oneStep(m.order, {m.order[0], m.order[1]}, false); });

    command("Group", {a, c}, [&] { postArrange(N::GroupItemsAction); }, [&](Model& m) { m.groups.insert({a, c}); });
    command("Group of a group and another", {a, c, e}, [&] { postArrange(N::GroupItemsAction); },
            [&](Model& m) { m.groups.insert({a, c, e}); });
    command("Ungroup", {a, c, e}, [&] { postArrange(N::UngroupItemsAction); }, [&](Model& m) { m.groups.remove({a, c, e}); });

    command("Centre across", {b}, [&] { postArrange(N::MoveToHorizontalCenterAction); },
            [&](Model& m) { m.pivot[b].setX(0); });
    command("Centre down", {d}, [&] { postArrange(N::MoveToVerticalCenterAction); },
            [&](Model& m) { m.pivot[d].setY(0); });
    command("Centre across, two objects", {a, e}, [&] { postArrange(N::MoveToHorizontalCenterAction); },
            [&](Model& m) {
                m.pivot[a].setX(0);
                m.pivot[e].setX(0);
            });

    // An arrow key moves by 10 canvas points, the page being its dpi canvas
    // points an inch.
    const auto& card = fileOf(*document).zedocument.greetingCard;
    const double unitsPerCanvasPoint = card.layoutInch / card.dpi;
    command("Right arrow", {b}, [&] { post(N::requestMoveSelection, {{"deltaX", 10.0}, {"deltaY", 0.0}}); },
            [&](Model& m) { m.pivot[b].rx() += 10 * unitsPerCanvasPoint; });
    command("Up arrow, two objects", {b, d}, [&] { post(N::requestMoveSelection, {{"deltaX", 0.0}, {"deltaY", -10.0}}); },
            [&](Model& m) {
                m.pivot[b].ry() -= 10 * unitsPerCanvasPoint;
                m.pivot[d].ry() -= 10 * unitsPerCanvasPoint;
            });

    command("Resize", {}, [&] {
        for (const Site& site : sites()) {
            if (site.id() == c) {
                Site::Placement placement = site.placement;
                placement.length *= 0.5;
                placement.breadth *= 1.25;
                document->handler().resizeSite(c, placement, &document->undoStack());
                break;
            }
        }
    }, [&](Model& m) { m.size[c] = QSizeF(m.size[c].width() * 0.5, m.size[c].height() * 1.25); });

    command("Delete", {d}, [&] { document->handler().deleteSelectedSites(&document->undoStack()); },
            [&](Model& m) {
                m.order.removeAll(d);
                m.pivot.erase(d);
                m.size.erase(d);
            });

    // Copied and pasted: a copy on top, 100 units right of and below what
    // was copied, of its colour.
    document->wrapper()->selectionManager().setSelectedSiteIDs({e});
    ASSERT_TRUE(document->handler().copySelectedSites());
    QStringList before;
    for (const Site& site : sites())
        before << site.id();
    command("Paste", {}, [&] { document->handler().pasteSites(0, &document->undoStack()); },
            [&](Model& m) {
                QString pasted;
                for (const Site& site : sites()) {
                    if (!before.contains(site.id()))
                        pasted = site.id();
                }
                ASSERT_FALSE(pasted.isEmpty()) << "nothing pasted";
                colourOf[pasted] = colourOf[e];
                m.order << pasted;
                m.pivot[pasted] = m.pivot[e] + QPointF(100, 100);
                m.size[pasted] = m.size[e];
            });
}
