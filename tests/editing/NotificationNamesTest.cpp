// The names of the message bus: their prefixes, and that a prefix is part of
// the name.
#include "EditingTestSupport.h"

#include "editing/NotificationNames.h"

#include <QSet>

using namespace testedit;

// Checks the table of message names for duplicates and for its spread over the prefixes, then
// posts near-miss names to show that the bus matches the whole string exactly.
TEST(NotificationNamesTest, SixtyFourNamesUnderThreePrefixes)
{
    QSet<QString> distinct;
    for (QLatin1String name : NotificationNames::allConstants)
        distinct.insert(QString(name));
    // The table has 65 entries but 64 distinct strings, so exactly one entry repeats another; a
    // new name raises both numbers and one count below.
    EXPECT_EQ(NotificationNames::allConstants.size(), 65u);
    ASSERT_EQ(distinct.size(), 64);

    QMap<QString, int> perPrefix;
    for (const QString& name : distinct) {
        // The cut keeps the last dot, so "a.b.c" gives "a.b."; a name without a dot would give an
        // empty prefix and fail the comparison.
        const QString prefix = name.left(name.lastIndexOf(QLatin1Char('.')) + 1);
        ++perPrefix[prefix];
    }
    const QMap<QString, int> expected{{QStringLiteral("com.tallowby.tqy2025mac."), 56},
                                      {QStringLiteral("com.tallowby.TQYMac2025v23."), 7},
                                      {QStringLiteral("com.tallowbyworks.TQYMac2025."), 1}};
    EXPECT_EQ(perPrefix, expected);
    // The content library's own constant is the same string.
    EXPECT_TRUE(distinct.contains(QString::fromLatin1(NotificationNames::InsertGraphic)));
}

TEST(NotificationNamesTest, APrefixInAnotherCaseOrOfAnotherFamilyReachesNobody)
{
    NotificationCenter center;
    QObject context;
    int deselects = 0;
    center.addObserver(NotificationNames::requestDeselectAll, &context, [&](const Notification&) { ++deselects; });
    center.post(QStringLiteral("com.tallowby.tqy2025mac.requestDeselectAll"));
    center.post(QStringLiteral("com.tallowby.tqymac2025v23.requestDeselectAll"));
    EXPECT_EQ(deselects, 0);
    // Shows the observer was live, so the zero above came from the names; delivery must finish
    // inside post, as no event loop runs.
    center.post(NotificationNames::requestDeselectAll);
    EXPECT_EQ(deselects, 1);
}
