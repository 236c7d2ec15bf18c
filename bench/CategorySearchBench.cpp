// Typing into a browser's search over a catalogue of 5,000 files in 500
// categories (50 top-level categories of 9 subcategories each, 10 files a
// category, each file with search words): from the keystroke to the rebuilt
// sidebar, laid out. Each keystroke narrows the tree (the lower-cased texts
// made once per load), sets the expanded ids and rebuilds the rows. Goal: at
// most 30 ms a keystroke, median and worst.
#include "PrivateHome.h"
#include "browsers/CategoryItemView.h"
#include "browsers/CategorySearch.h"
#include "browsers/CategoryTreeState.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QList<ContentCategory> catalogue()
{
    const QStringList words{"birthday", "party", "wedding", "holiday", "winter", "summer", "garden", "kids",
                            "thank you", "invitation"};
    QList<ContentCategory> top;
    for (int t = 0; t < 50; ++t) {
        ContentCategory parent;
        parent.id = QUuid::createUuid();
        parent.name = QStringLiteral("%1 %2").arg(words[t % words.size()]).arg(t);
        parent.path = parent.name;
        for (int c = 0; c < 9; ++c) {
            ContentCategory child;
            child.id = QUuid::createUuid();
            child.name = QStringLiteral("%1 %2").arg(words[(t + c) % words.size()].toUpper()).arg(c);
            child.path = parent.path + QLatin1Char('/') + child.name;
            for (int f = 0; f < 10; ++f) {
                ContentFile file;
                file.id = QUuid::createUuid();
                file.name = QStringLiteral("Design %1-%2-%3.qmrf").arg(t).arg(c).arg(f);
                file.path = file.name;
                file.searchText = words[(t + c + f) % words.size()] + QStringLiteral(" card greeting ") +
                                  words[(f * 3) % words.size()];
                child.contentFiles << file;
            }
            parent.children << child;
        }
        for (int f = 0; f < 10; ++f) {
            ContentFile file;
            file.id = QUuid::createUuid();
            file.name = QStringLiteral("Top %1-%2.qmrf").arg(t).arg(f);
            file.path = file.name;
            parent.contentFiles << file;
        }
        top << parent;
    }
    return top;
}

void BM_SearchKeystroke(benchmark::State& state)
{
    const QList<ContentCategory> categories = catalogue();
    const CategorySearch::LoweredTexts texts(categories);
    CategoryTreeState tree;
    CategoryListView list(tree);
    list.resize(280, 700);
    list.setCategories(categories);
    list.show();
    QCoreApplication::processEvents();
    const QString typed = QStringLiteral("birthday party");
    std::vector<double> times;
    for (auto _ : state) {
        for (int length = 1; length <= typed.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            const auto filtered = CategorySearch::filteredCategories(categories, typed.left(length), &texts);
            tree.setExpanded(filtered.expanded);
            list.setCategories(filtered.categories);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            list.repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Back to the whole tree, collapsed, for the next run.
        tree.setExpanded({});
        list.setCategories(categories);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["keystrokes"] = double(times.size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInPrivateHome<QApplication>(argc, argv);
}
