// The chunked list a page keeps its sites in: every change it takes leaves
// it holding what a plain list would hold, and a copy changed in one item
// shares the rest with the list it was copied from.
#include <gtest/gtest.h>

#include "document/ChunkedList.h"

#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Numbers = ChunkedList<int>;
// The cases give sizes and positions in terms of this, so they stay at the chunk edges if the
// chunk size is changed.
constexpr qsizetype chunk = Numbers::chunkSize;

QList<int> numbersUpTo(qsizetype n)
{
    QList<int> list;
    for (qsizetype i = 0; i < n; ++i)
        list.append(int(i));
    return list;
}

// A list's items, compared without QList's own comparison: Qt 6.4's passes
// an empty list's null data to memcmp, which the undefined-behaviour check
// reports.
std::vector<int> items(const QList<int>& list)
{
    return std::vector<int>(list.cbegin(), list.cend());
}

// Every way of reading the list gives the oracle's items.
void expectHolds(const Numbers& list, const QList<int>& oracle)
{
    // A differing size ends this helper at once; the loop below would otherwise read the list at
    // positions it may not have.
    ASSERT_EQ(list.size(), oracle.size());
    EXPECT_EQ(items(list.toList()), items(oracle));
    std::vector<int> iterated;
    for (int n : list)
        iterated.push_back(n);
    EXPECT_EQ(iterated, items(oracle));
    for (qsizetype i = 0; i < oracle.size(); ++i)
        ASSERT_EQ(list.at(i), oracle.at(i)) << "at " << i;
    if (!oracle.isEmpty()) {
        EXPECT_EQ(list.first(), oracle.first());
        EXPECT_EQ(list.last(), oracle.last());
    }
}

} // namespace

TEST(ChunkedList, EachChangeLeavesWhatAPlainListHolds)
{
    struct Case {
        const char* name;
        qsizetype size;
        std::function<void(Numbers&, QList<int>&)> change;
    };
    // Turns one generic lambda into a change for both lists. The lambda is instantiated once for
    // Numbers and once for QList, so a case can use just those members that the two types share.
    const auto both = [](auto change) {
        return [change](Numbers& list, QList<int>& oracle) {
            change(list);
            change(oracle);
        };
    };
    const Case cases[] = {
        {"appended past several chunks", 0, both([](auto& l) {
             for (int i = 0; i < 3 * int(chunk) + 7; ++i)
                 l.append(i);
         })},
        {"inserted at the front until a chunk splits", 3 * chunk, both([](auto& l) {
             for (int i = 0; i < 2 * int(chunk) + 3; ++i)
                 l.insert(0, -i);
         })},
        {"inserted at a chunk's edge and at the end", 2 * chunk, both([](auto& l) {
             // The list starts with 2 * chunk items, so these positions lie on the multiple of the
             // chunk size, just before it, and past the last item.
             l.insert(chunk, -1);
             l.insert(chunk - 1, -2);
             l.insert(l.size(), -3);
         })},
        {"a whole chunk removed from the middle", 3 * chunk, both([](auto& l) {
             // Each removal moves the later items down by one, so removing at the same index takes
             // out the items first numbered chunk to 2 * chunk - 1.
             for (qsizetype i = 0; i < chunk; ++i)
                 l.removeAt(chunk);
         })},
        {"every third removed by a test, across chunks", 3 * chunk + 2, both([](auto& l) {
             l.removeIf([](int n) { return n % 3 == 0; });
         })},
        {"all removed by a test", chunk + 1, both([](auto& l) { l.removeIf([](int) { return true; }); })},
        {"removed down to nothing and refilled", chunk + 5, both([](auto& l) {
             while (!l.isEmpty())
                 l.removeAt(l.size() / 2);
             l.append(7);
         })},
        {"taken from both ends", 2 * chunk + 1, both([](auto& l) {
             // The expectations run for the plain list as well. The items are numbered from 0, so
             // the last of 2 * chunk + 1 items is 2 * chunk, also after the first has been taken.
             EXPECT_EQ(l.takeAt(0), 0);
             EXPECT_EQ(l.takeAt(l.size() - 1), 2 * int(chunk));
             l.removeLast();
         })},
        {"moved forward and back across chunks", 3 * chunk, both([](auto& l) {
             l.move(3, 2 * chunk + 10);
             l.move(2 * chunk + 20, 1);
         })},
        {"changed in place through operator[]", 2 * chunk, both([](auto& l) {
             l[chunk + 3] = -5;
             l.last() = -6;
         })},
        {"sorted through its iterators", 2 * chunk + 9, both([](auto& l) {
             // Numbers 101 apart, such as 0 and 101, get the same first key. The number itself
             // breaks the tie; std::sort keeps no order among equals, so without it the two lists
             // could rightly end up different.
             std::sort(l.begin(), l.end(), [](int a, int b) { return std::pair((a * 37) % 101, a) < std::pair((b * 37) % 101, b); });
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> oracle = numbersUpTo(c.size);
        Numbers list(oracle);
        c.change(list, oracle);
        expectHolds(list, oracle);
    }
}

TEST(ChunkedList, RandomInsertsAndRemovalsMatchAPlainList)
{
    QRandomGenerator random(88);
    QList<int> oracle = numbersUpTo(1000);
    Numbers list(oracle);
    for (int step = 0; step < 4000; ++step) {
        // The bound is one above the size, so an insert can also land at the end.
        const qsizetype at = qsizetype(random.bounded(int(oracle.size()) + 1));
        if (oracle.isEmpty() || random.bounded(3) != 0) {
            list.insert(at, step);
            oracle.insert(at, step);
        } else {
            // The end is no item to remove: with 1000 items, a position of 1000 becomes 999.
            const qsizetype from = std::min(at, oracle.size() - 1);
            list.removeAt(from);
            oracle.removeAt(from);
        }
    }
    expectHolds(list, oracle);
}

TEST(ChunkedList, AChangedCopySharesEveryChunkButTheOneChanged)
{
    const Numbers original(numbersUpTo(10 * chunk));
    Numbers copy = original;
    EXPECT_TRUE(copy.isSharedWith(original));
    // Writing through the non-const operator[] has to give the copy its own version of the chunk
    // first, or the original would change with it.
    copy[5 * chunk + 1] = -1;

    expectHolds(original, numbersUpTo(10 * chunk));
    EXPECT_EQ(copy.at(5 * chunk + 1), -1);
    EXPECT_FALSE(copy.isSharedWith(original));
    EXPECT_FALSE(copy == original);
    // The untouched items are the very same ones; the changed chunk is the copy's own.
    for (qsizetype i : {qsizetype(0), 5 * chunk - 1, 6 * chunk, 10 * chunk - 1})
        EXPECT_EQ(&copy.at(i), &original.at(i)) << "item " << i;
    // Item 5 * chunk has kept its value, but it lies in the same chunk as the item written, so it
    // was copied along with it.
    EXPECT_NE(&copy.at(5 * chunk), &original.at(5 * chunk));
    // One chunk is the copy's own by now, yet the others are still shared, and that is enough for
    // the list not to count as detached.
    EXPECT_FALSE(copy.isDetached());

    // Changed back, the two read as equal again.
    copy[5 * chunk + 1] = int(5 * chunk + 1);
    EXPECT_TRUE(copy == original);
}

TEST(ChunkedList, RoomReservedIsWhatWasAskedFor)
{
    Numbers list;
    list.reserve(3000);
    for (int i = 0; i < 3000; ++i)
        list.append(i);
    // The capacity is exact after the appends too: it is neither rounded up to whole chunks nor
    // grown on the way.
    EXPECT_EQ(list.capacity(), 3000);
    Numbers unreserved;
    unreserved.append(1);
    unreserved.append(2);
    // A list of two items must not take the room of a full chunk.
    EXPECT_LT(unreserved.capacity(), chunk);
}
