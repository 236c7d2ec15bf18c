// The floating formatting toolbars on their own: what each reports for what
// the user does (and only for that), the shape toolbar's throttle on a clock
// the test turns, and the overlay that places them and posts their requests.
#include "Screenshot.h"
#include "EditorTestSupport.h"

#include "canvas/SiteRequests.h"
#include "canvas/SiteToolbarRequests.h"
#include "editing/NotificationNames.h"
#include "editor/FrameFormattingToolbar.h"
#include "editor/ShapeFormattingToolbar.h"
#include "editor/ShapeStyleThrottle.h"
#include "editor/SiteToolbarOverlay.h"
#include "editor/TextFormattingToolbar.h"
#include "editor/ToolbarControls.h"
#include "platform/NotificationCenter.h"

#include <QPropertyAnimation>
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <map>

namespace {

// A clock the test moves by hand; calls fall due as it passes them.
struct ManualClock {
    qint64 now = 0;
    // Sorted by due time, and calls due at the same time keep the order in which they were
    // scheduled. The QPointer turns null when its object is destroyed, which is how a call for a
    // toolbar that is gone is recognised.
    std::multimap<qint64, std::pair<QPointer<QObject>, std::function<void()>>> due;

    // Both functions capture this, so the ManualClock has to outlive whatever it is given to. The
    // tests therefore declare it before the throttle, toolbar or overlay that uses it. A call
    // asked for at 150 with a delay of 100 is stored under 250.
    ShapeStyleThrottle::Clock clock()
    {
        return {[this] { return now; },
                [this](qint64 delay, QObject* context, std::function<void()> call) {
                    due.emplace(now + delay, std::make_pair(QPointer<QObject>(context), std::move(call)));
                }};
    }
    // Runs the calls that are due in order of time, with now standing at each call's own due time
    // while it runs. Going from 200 to 400 with a call due at 250 lets that call read 250, and
    // only afterwards does the clock show 400.
    void advanceTo(qint64 to)
    {
        while (!due.empty() && due.begin()->first <= to) {
            // The entry is copied out and erased before it runs, because the call may schedule
            // another one and so change the map. A new call that is due by `to` is still picked up
            // by this same loop.
            auto [at, entry] = *due.begin();
            due.erase(due.begin());
            now = at;
            // A call whose context object has been destroyed is dropped, since it may refer to
            // that object.
            if (entry.first)
                entry.second();
        }
        now = to;
    }
};

TextAttributes sampleText()
{
    TextAttributes a;
    // The first family on offer, so that the family box has a row for it. The test of a mixed
    // selection looks this row up and relies on finding it.
    a.fontName = TextFormattingToolbar::fontFamilies().value(0);
    a.fontSize = 18;
    a.color = QColor(10, 20, 30);
    a.highlightColor = QColor(Qt::transparent);
    return a;
}

ShapeAttributes sampleShape(double thickness = 2)
{
    // The order is fill colour, outline colour, thickness. The default thickness of 2 is one of
    // the rows of the thickness box.
    return {QColor(0, 200, 200), QColor(0, 0, 0), thickness};
}

// Every request the toolbars post, in order.
struct Posts {
    // The handler captures this, so a Posts has to stay in place while the centre can still post.
    // Its QObject member rules out copying. Declare it before the actions whose requests are to be
    // counted, as earlier ones are not recorded.
    explicit Posts(NotificationCenter& center)
    {
        for (const QLatin1String name :
             {NotificationNames::requestTextAttributeChange, NotificationNames::requestShapeAttributeChange,
              NotificationNames::requestFrameZoom, NotificationNames::requestFrameRotation,
              NotificationNames::requestFrameNudge, NotificationNames::requestReplaceFrameImage})
            center.addObserver(name, &context, [this](const Notification& n) { list.append(n); });
    }
    QObject context;
    QList<Notification> list;
};

} // namespace

// A screen reader checks a button through its accessible "Toggle", which
// toggles it without a click: the change is the user's all the same.
TEST(TextFormattingToolbar, EveryToggleActsOnItsAccessibleAction)
{
    const TextAttributes given = sampleText();
    TextFormattingToolbar toolbar(given);
    QSignalSpy reports(&toolbar, &TextFormattingToolbar::attributeChanged);
    // The ASSERT lines leave only this lambda, not the test. A button without the toggle action is
    // therefore recorded as a failure here, and the test itself stops at the check for a report
    // that follows the call.
    const auto toggle = [](QAbstractButton* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    const std::pair<const char*, bool TextAttributes::*> styles[] = {{"Bold", &TextAttributes::isBold},
                                                                    {"Italic", &TextAttributes::isItalic},
                                                                    {"Underline", &TextAttributes::isUnderline},
                                                                    {"Strikethrough", &TextAttributes::isStrikethrough}};
    // Collects the changes as they are made: when Italic is toggled, the expected value already
    // carries the changed Bold. A toolbar that started each report from the given attributes again
    // would fail at the second button.
    TextAttributes expected = given;
    for (const auto& [name, flag] : styles) {
        toggle(toolbar.styleButton(name));
        expected.*flag = !(given.*flag);
        ASSERT_FALSE(reports.isEmpty()) << name;
        EXPECT_EQ(reports.takeLast()[0].value<TextAttributeChange>().value, expected) << name;
    }
    toggle(toolbar.alignmentButton(RichText::Alignment::Center));
    expected.alignment = RichText::Alignment::Center;
    // This also checks the styles above. Each round took just the last report, so a toggle that
    // had reported twice would have left one behind and the count here would be more than 1.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.takeLast()[0].value<TextAttributeChange>().value, expected);
    // What the owner shows is no toggle of the user's.
    toolbar.setAttributes(given);
    // The alignment report has been taken out of the list, so anything found now could come only
    // from setAttributes().
    EXPECT_TRUE(reports.isEmpty());
}

TEST(TextFormattingToolbar, ReportsOnlyWhatTheUserChanges)
{
    const TextAttributes given = sampleText();
    TextFormattingToolbar toolbar(given);
    QSignalSpy reports(&toolbar, &TextFormattingToolbar::attributeChanged);
    EXPECT_EQ(reports.count(), 0) << "being made reports nothing";

    QTest::mouseClick(toolbar.styleButton("Bold"), Qt::LeftButton);
    ASSERT_EQ(reports.count(), 1);
    TextAttributes bold = given;
    bold.isBold = true;
    EXPECT_EQ(reports[0][0].value<TextAttributeChange>().value, bold) << "only isBold differs, the id included";
    QTest::mouseClick(toolbar.styleButton("Bold"), Qt::LeftButton);
    ASSERT_EQ(reports.count(), 2);
    // Comparing the whole value shows that a second click undoes the first and leaves no other
    // attribute changed.
    EXPECT_EQ(reports[1][0].value<TextAttributeChange>().value, given);

    // The owner's values: the caret in other formatting, the same formatting
    // under a new id. Shown, never reported back.
    TextAttributes elsewhere = given;
    elsewhere.isItalic = true;
    elsewhere.fontSize = 30;
    toolbar.setAttributes(elsewhere);
    TextAttributes renewed = elsewhere;
    // Nothing visible differs from the value before, only the id. The toolbar must still take the
    // new value over, because its next report is built from it and carries that id.
    renewed.id = QUuid::createUuid();
    toolbar.setAttributes(renewed);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_TRUE(toolbar.styleButton("Italic")->isChecked());
    EXPECT_EQ(toolbar.sizeText()->text(), "30 pt");
    EXPECT_EQ(toolbar.attributes(), renewed);

    // The next change of the user's starts from what the owner showed.
    QTest::mouseClick(toolbar.styleButton("Underline"), Qt::LeftButton);
    ASSERT_EQ(reports.count(), 3);
    // The expected value is built on `renewed`, so the report has to contain the owner's italic,
    // size 30 and new id along with the underline. Starting from the toolbar's last own report
    // would lose them.
    TextAttributes underlined = renewed;
    underlined.isUnderline = true;
    EXPECT_EQ(reports[2][0].value<TextAttributeChange>().value, underlined);

    for (const char* name : {"Bold", "Italic", "Underline", "Strikethrough"})
        EXPECT_TRUE(toolbar.styleButton(name)) << name;
    EXPECT_EQ(toolbar.familyBox()->accessibleName(), "Font Family");
    EXPECT_EQ(toolbar.sizeStepper()->accessibleName(), "Font Size");
    EXPECT_EQ(toolbar.spacingStepper()->accessibleName(), "Character Spacing");
    EXPECT_EQ(toolbar.accessibleName(), "Text Formatting Toolbar");
}

TEST(TextFormattingToolbar, SizeAndSpacingStepWithinTheirBounds)
{
    struct Case {
        const char* what;
        bool spacing;
        double start;
        // The sign gives the direction and the amount the number of single presses. Zero checks
        // only how the starting value is shown.
        int steps;
        // NaN is not equal to itself, so the loop has to ask std::isnan() and could not find this
        // mark with a comparison.
        double reported; // NaN: nothing reported
        const char* shown;
    } cases[] = {
        {"size stops at 6", false, 7, -3, 6, "6 pt"},
        {"size at 6 goes no lower", false, 6, -1, NAN, "6 pt"},
        {"size stops at 96", false, 95, 5, 96, "96 pt"},
        {"a size that is not whole is shown as it is", false, 11.5, 0, NAN, "11.5 pt"},
        {"a fraction steps by whole points", false, 12.7, 1, 13.7, "13.7 pt"},
        {"spacing from -2 by a half", true, -2, 1, -1.5, "-1.5"},
        {"spacing at 0", true, -0.5, 1, 0.0, "0.0"},
        {"spacing above 0", true, 0, 1, 0.5, "0.5"},
        {"spacing stops at 10", true, 9.5, 4, 10, "10.0"},
        {"spacing stops at -2", true, -1.5, -3, -2, "-2.0"},
    };
    // Each case gets a toolbar of its own, so no bound or value carries over. For 7 with three
    // presses down, the first press reaches 6 and the other two have nowhere to go, so 6 is both
    // the last value reported and the one shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextAttributes given = sampleText();
        (c.spacing ? given.kerning : given.fontSize) = c.start;
        TextFormattingToolbar toolbar(given);
        QSignalSpy reports(&toolbar, &TextFormattingToolbar::attributeChanged);
        ToolbarStepper* stepper = c.spacing ? toolbar.spacingStepper() : toolbar.sizeStepper();
        // The presses are made one at a time, as a user makes them, so the bound is met on the way
        // and not by one large step.
        for (int i = 0; i < std::abs(c.steps); ++i)
            stepper->stepBy(c.steps > 0 ? 1 : -1);
        if (std::isnan(c.reported)) {
            EXPECT_EQ(reports.count(), 0);
        } else {
            // At least one report is asked for and only the last is compared, since a case of
            // several presses passes through values in between. From -2 one press of the spacing
            // gives -1.5, from 9.5 four presses end at 10.
            ASSERT_GE(reports.count(), 1);
            const TextAttributes last = reports.last()[0].value<TextAttributeChange>().value;
            EXPECT_EQ(c.spacing ? last.kerning : last.fontSize, c.reported);
            EXPECT_EQ(last.id, given.id);
        }
        // Checked whether or not something was reported, because a press at a bound must leave the
        // text as it was too.
        EXPECT_EQ((c.spacing ? toolbar.spacingText() : toolbar.sizeText())->text(), c.shown);
    }
}

TEST(TextFormattingToolbar, AlignmentFamilyAndColours)
{
    TextAttributes natural = sampleText();
    natural.alignment = RichText::Alignment::Natural;
    natural.fontName = QStringLiteral("Qzxwv Nonesuch Display");
    TextFormattingToolbar toolbar(natural);
    QSignalSpy reports(&toolbar, &TextFormattingToolbar::attributeChanged);
    for (const auto a : {RichText::Alignment::Left, RichText::Alignment::Center, RichText::Alignment::Right,
                         RichText::Alignment::Justified})
        EXPECT_FALSE(toolbar.alignmentButton(a)->isChecked()) << "natural checks none";
    // A QComboBox draws its placeholder only while no row is selected, so the index of -1 is what
    // makes the fallback's name visible.
    EXPECT_EQ(toolbar.familyBox()->currentIndex(), -1) << "a family not installed selects no row";
    // It names the face the text falls back to, one of those offered.
    EXPECT_TRUE(TextFormattingToolbar::fontFamilies().contains(toolbar.familyBox()->placeholderText()))
        << qPrintable(toolbar.familyBox()->placeholderText());
    // A family drawn with its stand-in, or no family at all, shows as the design names it.
    for (const auto& [name, shown] : {std::pair{"Helvetica", "Helvetica"}, {"", "Helvetica"},
                                      {".AppleSystemUIFont", "Helvetica"}, {"TimesNewRomanPSMT", "Times New Roman"}}) {
        // Copied from `natural` each time, so the rounds differ in nothing but the font name.
        TextAttributes named = natural;
        named.fontName = QLatin1String(name);
        toolbar.setAttributes(named);
        EXPECT_EQ(toolbar.familyBox()->placeholderText(), QLatin1String(shown)) << name;
        // A picture is saved only when the environment names a directory, and only in the round
        // with the empty font name, so that the file is written once. The checks do not depend on
        // it.
        if (const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !shots.isEmpty() && !*name)
            toolbar.grab().save(shots + "/text-toolbar.png");
    }
    toolbar.setAttributes(natural);

    // The buttons by name, and the raw values they report.
    const std::pair<const char*, int> segments[] = {{"Left", 0}, {"Center", 2}, {"Right", 1}, {"Justified", 3}};
    // The numbers do not follow the order on screen: Center is 2 and Right is 1. Taking a button's
    // position as its value would swap these two, which is why the raw number is checked beside
    // the name.
    for (const auto& [name, raw] : segments) {
        QAbstractButton* button = toolbar.alignmentButton(RichText::Alignment(raw));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->accessibleName(), name);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(int(reports.last()[0].value<TextAttributeChange>().value.alignment), raw) << name;
    }
    // The toolbar started from the natural alignment, so each of the four clicks was a change. The
    // count also shows that the setAttributes() calls in the loop of font names reported nothing.
    EXPECT_EQ(reports.count(), 4);

    // The families: installed ones, by code point, each row in its own face.
    const QStringList& families = TextFormattingToolbar::fontFamilies();
    ASSERT_FALSE(families.isEmpty());
    // QString::compare() without a locale goes by character codes and minds the case, so a name
    // starting with a capital Z comes before one starting with a small a. A list sorted for a
    // language would fail here.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
                               [](const QString& a, const QString& b) { return a.compare(b) < 0; }));
    QComboBox* family = toolbar.familyBox();
    ASSERT_EQ(family->count(), families.size());
    const int last = int(families.size()) - 1;
    EXPECT_EQ(family->itemData(last, Qt::FontRole).value<QFont>().family(), families[last]);
    // Setting the index from code does not make a QComboBox send activated(), which is kept for a
    // choice of the user's. The test sends it by hand to stand for that choice.
    family->setCurrentIndex(last);
    emit family->activated(last);
    EXPECT_EQ(reports.last()[0].value<TextAttributeChange>().value.fontName, families[last]);

    // The font colour takes no transparency; the highlight does.
    toolbar.fontColorWell()->openDialog();
    // The dialog is given an alpha of 90 and the report has to come back opaque, while the
    // highlight below keeps its 90. Both reports arrive with the dialog still open, unlike those
    // of a swatch that stands for several colours.
    toolbar.fontColorWell()->dialog()->setCurrentColor(QColor(200, 10, 10, 90));
    EXPECT_EQ(reports.last()[0].value<TextAttributeChange>().value.color, QColor(200, 10, 10));
    toolbar.fontColorWell()->dialog()->reject();
    toolbar.highlightColorWell()->openDialog();
    toolbar.highlightColorWell()->dialog()->setCurrentColor(QColor(250, 250, 0, 90));
    EXPECT_EQ(reports.last()[0].value<TextAttributeChange>().value.highlightColor, QColor(250, 250, 0, 90));
    toolbar.highlightColorWell()->dialog()->accept();
    EXPECT_EQ(toolbar.fontColorWell()->accessibleName(), "Font Color");
    EXPECT_EQ(toolbar.highlightColorWell()->accessibleName(), "Highlight Color");
}

// A selection of several values: the controls show none of them, and each
// names the one attribute it changes, also when the value picked is the first
// character's (the other runs have another).
TEST(TextFormattingToolbar, AMixedSelectionShowsNoOneValueAndReportsEachChangeByItself)
{
    const TextAttributes first = sampleText();
    // Names the attributes that differ within the selection. The values handed over beside it are
    // those of the first character, and the toolbar must not show them for any attribute named
    // here. Spacing and highlight are left out, so they are shown as usual.
    const TextAttributeSet mixed = TextAttribute::fontName | TextAttribute::fontSize | TextAttribute::bold
                                   | TextAttribute::alignment | TextAttribute::color;
    TextAttributes bold = first;
    // The first character is made bold on purpose: the button can then be off only because bold is
    // in the mixed set, not because the value says so.
    bold.isBold = true;
    TextFormattingToolbar toolbar(first);
    toolbar.setAttributes(bold, mixed);
    QSignalSpy reports(&toolbar, &TextFormattingToolbar::attributeChanged);
    EXPECT_EQ(toolbar.familyBox()->currentIndex(), -1);
    EXPECT_TRUE(toolbar.familyBox()->placeholderText().isEmpty());
    EXPECT_TRUE(toolbar.sizeText()->text().isEmpty());
    EXPECT_EQ(toolbar.spacingText()->text(), "0.0") << "one spacing throughout";
    EXPECT_FALSE(toolbar.styleButton("Bold")->isChecked()) << "bold in part shows off";
    EXPECT_FALSE(toolbar.alignmentButton(RichText::Alignment::Left)->isChecked()) << "nor one alignment";
    // An invalid QColor is how the well says that it has no single colour to show.
    EXPECT_FALSE(toolbar.fontColorWell()->color().isValid());
    EXPECT_EQ(toolbar.highlightColorWell()->color(), first.highlightColor);

    // Bold on for all, though the first character is bold already.
    QTest::mouseClick(toolbar.styleButton("Bold"), Qt::LeftButton);
    // Each report is taken out as it is checked, so every later count of 1 belongs to the one
    // action just before it.
    ASSERT_EQ(reports.count(), 1);
    TextAttributeChange change = reports.takeFirst()[0].value<TextAttributeChange>();
    EXPECT_EQ(change.attribute, TextAttribute::bold);
    EXPECT_TRUE(change.value.isBold);
    EXPECT_TRUE(toolbar.styleButton("Bold")->isChecked());
    // The click has settled bold for the whole selection, so the toolbar drops it from the mixed
    // set by itself, without waiting for the owner to call setAttributes().
    EXPECT_FALSE(toolbar.mixed().testFlag(TextAttribute::bold));

    // The first character's family, for the runs that have another.
    const int row = int(TextFormattingToolbar::fontFamilies().indexOf(first.fontName));
    // A row of -1 would mean that the family is not on offer, and the signal below would then name
    // no row.
    ASSERT_GE(row, 0);
    // The value held for the font name is already this one. A toolbar that compared the two and
    // stayed silent would leave the runs in other families unchanged.
    emit toolbar.familyBox()->activated(row);
    ASSERT_EQ(reports.count(), 1);
    change = reports.takeFirst()[0].value<TextAttributeChange>();
    EXPECT_EQ(change.attribute, TextAttribute::fontName);
    EXPECT_EQ(change.value.fontName, first.fontName);

    // The size arrows give a step within the bounds, for each run to take from its own size.
    toolbar.sizeStepper()->stepBy(1);
    ASSERT_EQ(reports.count(), 1);
    change = reports.takeFirst()[0].value<TextAttributeChange>();
    EXPECT_EQ(change.attribute, TextAttribute::fontSize);
    // There is no single new size to give, so the change carries the step of 1.0 together with
    // both bounds. Whoever applies it can then keep each run's result within the limits that the
    // toolbar uses.
    EXPECT_EQ(change.step, 1.0);
    EXPECT_EQ(change.minimum, TextFormattingToolbar::minimumSize);
    EXPECT_EQ(change.maximum, TextFormattingToolbar::maximumSize);
    EXPECT_TRUE(toolbar.sizeText()->text().isEmpty()) << "the sizes still differ";

    // A swatch of several colours has none to go back to: it reports only what is accepted.
    ToolbarColorWell* well = toolbar.fontColorWell();
    well->openDialog();
    // Picking a colour changes the dialog's current colour but not yet the selection. If it were
    // reported here, rejecting the dialog could not bring the several former colours back.
    well->dialog()->setCurrentColor(QColor(0, 128, 0));
    well->dialog()->reject();
    EXPECT_EQ(reports.count(), 0) << "cancelled";
    well->openDialog();
    well->dialog()->setCurrentColor(QColor(0, 128, 0));
    EXPECT_EQ(reports.count(), 0) << "not before it is accepted";
    well->dialog()->accept();
    // One report for two openings of the dialog: the colour from the rejected round was not kept
    // and sent late.
    ASSERT_EQ(reports.count(), 1);
    change = reports.takeFirst()[0].value<TextAttributeChange>();
    EXPECT_EQ(change.attribute, TextAttribute::color);
    EXPECT_EQ(change.value.color, QColor(0, 128, 0));
}

// The throttle on a clock the test moves: one change per 0.1 s at most, the
// latest left over when the window ends, and nothing for the shape's own style.
TEST(ShapeStyleThrottle, LetsOneChangeThroughPerWindowAndTheLatestLast)
{
    // The number is stored in the red channel, and the handler below reads it back from there.
    // That way a change can be told by its number in the lists of steps and of what was sent.
    auto colour = [](int n) { return ShapeAttributes{QColor(n, 0, 0), QColor(0, 0, 0), 2}; };
    struct Step {
        qint64 at;
        // 9 is treated apart: the step sends the style of change 1 once more, which by then is the
        // shape's own style.
        int change; // 0: only let time pass to `at`
    };
    struct Case {
        const char* what;
        QList<Step> steps;
        QList<std::pair<qint64, int>> sent; // when, which
    } cases[] = {
        {"0.15 s after the last one goes at once", {{150, 1}}, {{150, 1}}},
        {"0.05 s later waits for the window's end", {{150, 1}, {200, 2}, {260, 0}}, {{150, 1}, {250, 2}}},
        {"exactly 0.1 s after does not go at once", {{150, 1}, {250, 2}}, {{150, 1}}},
        {"... but when the window ends", {{150, 1}, {250, 2}, {250, 0}}, {{150, 1}, {250, 2}}},
        {"a burst ends with its latest", {{150, 1}, {170, 2}, {190, 3}, {240, 4}, {400, 0}}, {{150, 1}, {250, 4}}},
        {"within 0.1 s of being made", {{50, 1}, {99, 0}, {100, 0}}, {{100, 1}}},
        {"back to the shape's own style sends nothing", {{150, 1}, {200, 9}, {400, 0}}, {{150, 1}}},
    };
    // In the cases at exactly 250 the clock moves first and the change comes after it, so the
    // change waits with no time left. It goes out only when a further step to the same 250 lets
    // the clock run what is due. Of the burst 2, 3 and 4 only the 4 remains for 250.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        // Made at time 0, which opens a window just as a sent change does: the change at 50 is
        // held until 100. Style 9 is the shape's own style at the start.
        ShapeStyleThrottle throttle(colour(9), clock.clock());
        QList<std::pair<qint64, int>> sent;
        // The new baseline is set from inside the signal, so the throttle is entered again while
        // it is still sending. Without this echo the repeated style at 200 would be compared with
        // style 9 and count as a change.
        QObject::connect(&throttle, &ShapeStyleThrottle::forwarded, [&](const ShapeAttributes& s) {
            sent.append({clock.now, s.fillColor.red()});
            // The shape takes the style and it comes back: the echo.
            throttle.setBaseline(s);
        });
        for (const Step& step : c.steps) {
            clock.advanceTo(step.at);
            if (step.change == 9)
                throttle.change(colour(1)); // the echo's style again: no change
            else if (step.change)
                throttle.change(colour(step.change));
        }
        // Time and number are compared together, so a change that is right but sent early or late
        // fails as well.
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(ShapeFormattingToolbar, ThicknessRowsAndTheOutlineWell)
{
    struct Case {
        double thickness;
        int row;
        bool outlineEnabled;
    } cases[] = {{0, 0, false}, {2, 4, true}, {-1, -1, false}, {7, -1, true}, {100, 12, true}};
    // A row is selected only for a thickness that is in the list: 2 is row 4, while 7 and -1 have
    // none. The outline well goes by the thickness and not by the row, so 7 leaves it on and -1
    // turns it off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        ShapeFormattingToolbar toolbar(sampleShape(c.thickness));
        EXPECT_EQ(toolbar.thicknessBox()->currentIndex(), c.row);
        EXPECT_EQ(toolbar.outlineWell()->isEnabled(), c.outlineEnabled);
    }
    ShapeFormattingToolbar toolbar(sampleShape(2));
    QStringList rows;
    for (int i = 0; i < toolbar.thicknessBox()->count(); ++i)
        rows << toolbar.thicknessBox()->itemText(i);
    // The values are not evenly spaced: row 4 is 2.0 but row 12 is 100.0. A thickness must be
    // looked up in the list and cannot be worked out from the row number.
    EXPECT_EQ(rows, QStringList({"0.0", "0.5", "1.0", "1.5", "2.0", "3.0", "4.0", "5.0", "6.0", "8.0", "10.0",
                                 "30.0", "100.0"}));
    EXPECT_EQ(toolbar.thicknessBox()->accessibleName(), "Outline Thickness");
    EXPECT_EQ(toolbar.fillWell()->accessibleName(), "Shape Fill Color");
    EXPECT_EQ(toolbar.outlineWell()->accessibleName(), "Shape Outline Color");
    // Choosing 0.0 turns the outline colour off; choosing another turns it on.
    emit toolbar.thicknessBox()->activated(0);
    // Only the signal was sent and no row was set first, so the toolbar has to take the row from
    // the signal's argument. The well is checked at once, because it must not wait for the
    // throttle.
    EXPECT_FALSE(toolbar.outlineWell()->isEnabled());
    emit toolbar.thicknessBox()->activated(3);
    EXPECT_TRUE(toolbar.outlineWell()->isEnabled());
}

// A colour drag in the dialog through the toolbar: the shape ends with the
// colour the well shows, and the echo of what went is not sent back.
TEST(ShapeFormattingToolbar, AColourDragEndsWithTheColourShown)
{
    ManualClock clock;
    const ShapeAttributes given = sampleShape();
    ShapeFormattingToolbar toolbar(given, clock.clock());
    QList<ShapeAttributes> sent;
    // The handler plays the owner: each style that is sent comes straight back through
    // setAttributes(), while the toolbar is still sending it.
    QObject::connect(&toolbar, &ShapeFormattingToolbar::attributeChanged, [&](const ShapeAttributes& s) {
        sent.append(s);
        toolbar.setAttributes(s); // the entry comes back with it
    });
    toolbar.fillWell()->openDialog();
    QColorDialog* dialog = toolbar.fillWell()->dialog();
    ASSERT_TRUE(dialog);
    // The toolbar was made at 0, so its first window is over by 200 and the first colour goes at
    // once. The colours at 230 and 260 fall into the window from 200 to 300, which keeps the later
    // one and sends it at 300.
    clock.advanceTo(200);
    dialog->setCurrentColor(QColor(255, 0, 0));
    clock.advanceTo(230);
    dialog->setCurrentColor(QColor(200, 0, 0));
    clock.advanceTo(260);
    dialog->setCurrentColor(QColor(100, 0, 0));
    // The well follows the dialog immediately, although the shape has not been sent this colour
    // yet.
    EXPECT_EQ(toolbar.fillWell()->color(), QColor(100, 0, 0));
    clock.advanceTo(1000);
    // The middle colour, with red at 200, is not among them: it was replaced while it waited.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].fillColor, QColor(255, 0, 0));
    EXPECT_EQ(sent[1].fillColor, QColor(100, 0, 0));
    // A change of the fill sends the whole style, so the outline has to arrive as it was.
    EXPECT_EQ(sent[1].outlineColor, given.outlineColor);
    // The shape's own style coming back is not sent again.
    toolbar.setAttributes(sent[1]);
    // Moving the clock well past another window gives a wrongly queued style the time to show up
    // before the count is repeated.
    clock.advanceTo(2000);
    EXPECT_EQ(sent.size(), 2);
    dialog->accept();
}

// A shape without outline has a fully transparent outline colour: a colour
// typed (or a swatch picked: the dialog keeps its alpha the same way) must be
// seen, not keep alpha 0; an alpha the user sets in the dialog is kept.
TEST(ShapeFormattingToolbar, AColourPickedOrTypedIsOpaqueUnlessTheUserSetsItsAlpha)
{
    // Qt offers no access to this field, so it is found by its look: a line edit whose text starts
    // with '#' and that is not the inner editor of a number box. The result is null when the
    // dialog has no such field.
    const auto htmlField = [](QColorDialog& dialog) -> QLineEdit* {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (!qobject_cast<QAbstractSpinBox*>(edit->parent()) && edit->text().startsWith(QLatin1Char('#')))
                return edit;
        }
        return nullptr;
    };
    const auto alphaBox = [](QColorDialog& dialog) -> QSpinBox* {
        // The last of the dialog's number boxes is its alpha channel.
        const QList<QSpinBox*> boxes = dialog.findChildren<QSpinBox*>();
        // Null when the dialog has no number boxes. The case that uses the box asserts it before
        // setting a value.
        return boxes.isEmpty() ? nullptr : boxes.last();
    };
    const auto type = [&](QColorDialog& dialog, const QString& text) {
        QLineEdit* html = htmlField(dialog);
        ASSERT_TRUE(html);
        html->setText(text);
        // setText() alone does not count as typing: QLineEdit sends textEdited() only for what a
        // user enters, so the test sends it itself to make the dialog take the text over.
        emit html->textEdited(text);
    };
    struct Case {
        const char* name;
        std::function<void(QColorDialog&)> act;
        int alpha;
    };
    const Case cases[] = {
        {"typed", [&](QColorDialog& d) { type(d, QStringLiteral("#d01070")); }, 255},
        {"alpha set, then typed",
         [&](QColorDialog& d) {
             QSpinBox* alpha = alphaBox(d);
             ASSERT_TRUE(alpha);
             // Raises the alpha from 0 to 128 by the user's own hand. The colour typed next has to
             // keep this 128, whereas in the case before it, typing over the untouched alpha of 0
             // has to give 255.
             alpha->setValue(128);
             type(d, QStringLiteral("#d01070"));
         },
         128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        // The thickness of 2 keeps the outline well enabled although its colour is fully
        // transparent.
        ShapeFormattingToolbar toolbar({QColor(0, 200, 200), QColor(0, 0, 0, 0), 2}, clock.clock());
        QList<ShapeAttributes> sent;
        QObject::connect(&toolbar, &ShapeFormattingToolbar::attributeChanged,
                         [&](const ShapeAttributes& s) { sent.append(s); });
        toolbar.outlineWell()->openDialog();
        QColorDialog* dialog = toolbar.outlineWell()->dialog();
        ASSERT_TRUE(dialog);
        // Past the toolbar's first window, so that the first change made by the case goes at once.
        clock.advanceTo(500);
        c.act(*dialog);
        EXPECT_EQ(toolbar.outlineWell()->color().alpha(), c.alpha);
        // The second case makes two changes at 500: the alpha goes at once and the typed colour
        // waits for the end of the window at 600. The checks therefore come after a longer wait
        // and look at the last style sent.
        clock.advanceTo(1000);
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last().outlineColor.alpha(), c.alpha);
        // rgb() leaves the alpha out, so this compares the typed colour alone, the alpha having
        // been checked separately.
        EXPECT_EQ(sent.last().outlineColor.rgb(), QColor(0xd0, 0x10, 0x70).rgb());
        dialog->accept();
    }
}

TEST(FrameFormattingToolbar, ButtonsAsTheTableHasThem)
{
    FrameFormattingToolbar toolbar;
    // The toolbar is shown before any size or position is read, because a layout places its
    // widgets only once it becomes active.
    toolbar.show();
    QSignalSpy pressed(&toolbar, &FrameFormattingToolbar::pressed);
    EXPECT_EQ(toolbar.height(), 70);
    for (const FrameToolbarButton& row : FrameToolbarButton::all()) {
        QToolButton* button = toolbar.button(row.action);
        ASSERT_TRUE(button) << row.label;
        EXPECT_EQ(button->accessibleName(), row.label);
        EXPECT_EQ(button->toolTip(), row.help);
        EXPECT_EQ(button->size(), QSize(row.size, row.size)) << row.label;
        EXPECT_FALSE(button->icon().isNull()) << row.imageName;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(pressed.count(), 1) << "one press, one call: " << row.label;
        // Taking the entry out leaves the list empty, so the count of 1 holds for each button by
        // itself.
        EXPECT_EQ(pressed.takeFirst()[0].value<FrameToolbarButton::Action>(), row.action);
    }
    // From left to right: Replace, the pad, the zooms, the rotations.
    using A = FrameToolbarButton::Action;
    const A order[] = {A::replace, A::nudgeLeft, A::nudgeRight, A::zoomIn, A::zoomOut, A::rotateLeft1,
                       A::rotateLeft10, A::rotateRight10, A::rotateRight1};
    // Neighbours are compared pair by pair, which fixes the order but not the gaps. Up and down
    // are missing from the row, as the pad sets them above and below, and the two checks on y
    // cover them.
    for (int i = 1; i < int(std::size(order)); ++i)
        EXPECT_LT(toolbar.button(order[i - 1])->x(), toolbar.button(order[i])->x());
    EXPECT_LT(toolbar.button(A::nudgeUp)->y(), toolbar.button(A::nudgeLeft)->y());
    EXPECT_LT(toolbar.button(A::nudgeLeft)->y(), toolbar.button(A::nudgeDown)->y());
}

class SiteToolbarOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewport.resize(900, 700);
        // The function reads the member each time it is called, so a test can scroll the page by
        // changing `origin` and asking the overlay to place its toolbars again.
        overlay = std::make_unique<SiteToolbarOverlay>(viewport, center, [this] { return origin; });
        // Without animation a toolbar stands in its final place as soon as setEntries() returns,
        // so its geometry can be checked on the next line.
        overlay->setAnimated(false);
        overlay->setShapeClock(clock.clock());
    }
    SiteToolbarData text(const QString& id, QPointF at)
    {
        return {id, SiteToolbarData::Text{sampleText()}, at, QSizeF(100, 40)};
    }
    SiteToolbarData shape(const QString& id, QPointF at)
    {
        return {id, SiteToolbarData::Shape{sampleShape()}, at, QSizeF(100, 40)};
    }
    SiteToolbarData frame(const QString& id, QPointF at)
    {
        return {id, SiteToolbarData::Frame{}, at, QSizeF(100, 40)};
    }

    NotificationCenter center;
    ManualClock clock;
    QWidget viewport;
    QPointF origin{30, 12};
    // Declared last and so destroyed first, while the centre, the clock, the viewport and the
    // origin that it refers to still exist.
    std::unique_ptr<SiteToolbarOverlay> overlay;
};

TEST_F(SiteToolbarOverlayTest, PlacesEachToolbarOnThePaddedPage)
{
    overlay->setZoom(2);
    overlay->setEntries({text("t", {100, 40}), shape("s", {300, 500}), frame("f", {50, -55})});
    ASSERT_EQ(overlay->toolbars().size(), 3);
    // At zoom 2 an entry at (100, 40) is centred at (201, 81) of the padded page.
    const QPointF centre = overlay->centreOnPage("t");
    // The position is multiplied by the zoom and then moved by a padding of 1 that does not grow
    // with it: 100 × 2 + 1 = 201 and 40 × 2 + 1 = 81.
    EXPECT_NEAR(centre.x(), 201, 0.5);
    EXPECT_NEAR(centre.y(), 81, 0.5);
    // Kept as a QRectF because the centre of a QRect is rounded to whole pixels. The geometry
    // counts from the viewport's corner, so the page's origin is subtracted to compare it with a
    // place on the page.
    const QRectF placed = overlay->toolbar("t")->geometry();
    EXPECT_NEAR(placed.center().x() - origin.x(), 201, 0.5);
    EXPECT_NEAR(placed.center().y() - origin.y(), 81, 0.5);
    // A site at the top edge keeps its toolbar above the page.
    EXPECT_NEAR(overlay->centreOnPage("f").y(), 1 - 110, 0.5);
    EXPECT_EQ(overlay->toolbar("t")->accessibleName(), "Text Formatting Toolbar");
    EXPECT_EQ(overlay->toolbar("s")->accessibleName(), "Shape Formatting Toolbar");
    EXPECT_EQ(overlay->toolbar("f")->accessibleName(), "Frame Formatting Toolbar");
    screenshot(*overlay->toolbar("s"), "shape-toolbar");

    // Scrolling carries them along; zooming moves them with the page.
    origin += QPointF(-40, -300);
    // Changing the origin moves nothing by itself; this call makes the overlay ask for it again.
    // The place on the page stays at (201, 81) and only the origin added to it differs.
    overlay->reposition();
    EXPECT_NEAR(QRectF(overlay->toolbar("t")->geometry()).center().x(), origin.x() + 201, 0.5);
    EXPECT_NEAR(QRectF(overlay->toolbar("t")->geometry()).center().y(), origin.y() + 81, 0.5);
    overlay->setZoom(0.5);
    // 40 × 0.5 + 1 = 21. setZoom() places the toolbars itself, with no call of reposition() after
    // it.
    EXPECT_NEAR(QRectF(overlay->toolbar("t")->geometry()).center().y(), origin.y() + 21, 0.5);

    // Kept by id: the same toolbar while its site reports, none for an empty list.
    QWidget* kept = overlay->toolbar("t");
    overlay->setEntries({text("t", {120, 40})});
    // The pointer is compared, not only the id: a toolbar made anew for every report would lose
    // what the user has open or is in the middle of.
    EXPECT_EQ(overlay->toolbar("t"), kept);
    EXPECT_EQ(overlay->toolbars().size(), 1);
    overlay->setEntries({});
    EXPECT_TRUE(overlay->toolbars().isEmpty());
}

TEST_F(SiteToolbarOverlayTest, MovesInTwoTenthsOfASecondWhenAnimated)
{
    // Waits for a condition with the event loop running, which the animation needs to advance. The
    // five seconds are a limit for slow machines and not an expected time, and the condition is
    // asked once more at the end.
    auto settles = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000)
            QTest::qWait(5);
        return done();
    };
    overlay->setAnimated(true);
    overlay->setEntries({text("t", {100, 40})});
    QWidget* toolbar = overlay->toolbar("t");
    EXPECT_NE(toolbar->pos(), overlay->targetGeometry("t").topLeft()) << "it comes in from the edge";
    EXPECT_TRUE(settles([&] { return toolbar->geometry() == overlay->targetGeometry("t"); }));
    overlay->setEntries({text("t", {200, 40})});
    overlay->reposition(); // the page laid out again where it was: the move goes on
    EXPECT_NE(toolbar->pos(), overlay->targetGeometry("t").topLeft()) << "not there at once";
    // The move as it was set, not as a loaded machine's clock runs it: two
    // tenths of a second to the new place, which it reaches at its end.
    QPropertyAnimation* move = nullptr;
    // The toolbar may own other animations, also ones that have ended, so the property and the
    // running state are both checked to find the current move.
    for (auto* animation : toolbar->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly)) {
        if (animation->propertyName() == "pos" && animation->state() == QAbstractAnimation::Running)
            move = animation;
    }
    ASSERT_TRUE(move) << "the toolbar moves";
    EXPECT_EQ(move->duration(), SiteToolbarOverlay::moveDurationMs);
    EXPECT_EQ(move->endValue().toPoint(), overlay->targetGeometry("t").topLeft());
    const QPoint from = move->startValue().toPoint();
    // Sets the animation's time by hand, which moves the toolbar at once. Half way it must be
    // neither at the start nor at the target, so a jump to either end is caught without relying on
    // real time.
    move->setCurrentTime(SiteToolbarOverlay::moveDurationMs / 2);
    EXPECT_NE(toolbar->pos(), from) << "half way";
    EXPECT_NE(toolbar->pos(), overlay->targetGeometry("t").topLeft()) << "half way";
    move->setCurrentTime(SiteToolbarOverlay::moveDurationMs);
    EXPECT_EQ(toolbar->pos(), overlay->targetGeometry("t").topLeft());
    overlay->setEntries({});
    EXPECT_EQ(overlay->toolbar("t"), nullptr);
    // The overlay gives up the id immediately, but the widget lives on while it moves out. The
    // QPointer turns null when the widget is deleted, so that moment can be waited for without
    // touching a dead object.
    QPointer<QWidget> leaving(toolbar);
    EXPECT_TRUE(settles([&] { return leaving.isNull(); })) << "gone once it has left";
}

TEST_F(SiteToolbarOverlayTest, EachToolbarPostsForItsOwnSite)
{
    Posts posts(center);
    overlay->setEntries({text("a", {100, 40}), text("b", {100, 300}), shape("s", {100, 500})});
    auto* a = qobject_cast<TextFormattingToolbar*>(overlay->toolbar("a"));
    auto* b = qobject_cast<TextFormattingToolbar*>(overlay->toolbar("b"));
    ASSERT_TRUE(a && b);
    // The second toolbar is used first, so the order of the posts shows the order of the clicks
    // and not that of the entries. Two sites of the same kind also show that a request is not sent
    // under the wrong id.
    QTest::mouseClick(b->styleButton("Italic"), Qt::LeftButton);
    QTest::mouseClick(a->styleButton("Bold"), Qt::LeftButton);
    ASSERT_EQ(posts.list.size(), 2);
    EXPECT_EQ(posts.list[0].userInfo["siteID"], "b");
    EXPECT_TRUE(posts.list[0].userInfo["change"].value<TextAttributeChange>().value.isItalic);
    EXPECT_EQ(posts.list[1].userInfo["siteID"], "a");
    EXPECT_TRUE(posts.list[1].userInfo["change"].value<TextAttributeChange>().value.isBold);

    // An owner's value, with a new id or not, posts nothing.
    TextAttributes moved = sampleText();
    moved.isUnderline = true;
    overlay->setEntries({{"a", SiteToolbarData::Text{moved}, {100, 40}, {}}, text("b", {100, 300}),
                         shape("s", {100, 500})});
    // Still the two posts from the clicks, although the toolbar for "a" now shows an underline it
    // did not have before.
    EXPECT_EQ(posts.list.size(), 2);

    auto* s = qobject_cast<ShapeFormattingToolbar*>(overlay->toolbar("s"));
    ASSERT_TRUE(s);
    // The shape's toolbar was made at time 0. At 500 its first window is over, so the request is
    // posted at once and can be checked without moving the clock again.
    clock.advanceTo(500);
    emit s->thicknessBox()->activated(0);
    ASSERT_EQ(posts.list.size(), 3);
    EXPECT_EQ(posts.list[2].name, NotificationNames::requestShapeAttributeChange);
    EXPECT_EQ(posts.list[2].userInfo["siteID"], "s");
    EXPECT_EQ(posts.list[2].userInfo["attributes"].value<ShapeAttributes>().outlineThickness, 0.0);
}

TEST_F(SiteToolbarOverlayTest, FrameButtonsPostTheirRequests)
{
    Posts posts(center);
    overlay->setEntries({frame("f", {100, 40})});
    auto* toolbar = qobject_cast<FrameFormattingToolbar*>(overlay->toolbar("f"));
    ASSERT_TRUE(toolbar);
    using A = FrameToolbarButton::Action;
    struct Case {
        A button;
        QLatin1String request;
        // What the request carries besides the site's id, which the loop adds to every row.
        // Replacing an image needs nothing more, so its row is empty.
        QVariantMap values;
    } cases[] = {
        {A::zoomIn, NotificationNames::requestFrameZoom, {{"factor", 1.1}}},
        {A::zoomOut, NotificationNames::requestFrameZoom, {{"factor", 0.909}}},
        {A::rotateLeft10, NotificationNames::requestFrameRotation, {{"degrees", -10.0}}},
        {A::rotateLeft1, NotificationNames::requestFrameRotation, {{"degrees", -1.0}}},
        {A::rotateRight1, NotificationNames::requestFrameRotation, {{"degrees", 1.0}}},
        {A::rotateRight10, NotificationNames::requestFrameRotation, {{"degrees", 10.0}}},
        {A::nudgeUp, NotificationNames::requestFrameNudge, {{"dx", 0.0}, {"dy", -5.0}}},
        {A::nudgeDown, NotificationNames::requestFrameNudge, {{"dx", 0.0}, {"dy", 5.0}}},
        {A::nudgeLeft, NotificationNames::requestFrameNudge, {{"dx", -5.0}, {"dy", 0.0}}},
        {A::nudgeRight, NotificationNames::requestFrameNudge, {{"dx", 5.0}, {"dy", 0.0}}},
        {A::replace, NotificationNames::requestReplaceFrameImage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FrameToolbarButton::of(c.button).label);
        posts.list.clear();
        QTest::mouseClick(toolbar->button(c.button), Qt::LeftButton);
        ASSERT_EQ(posts.list.size(), 1);
        EXPECT_EQ(posts.list[0].name, c.request);
        QVariantMap expected = c.values;
        expected.insert("siteID", "f");
        // The whole map is compared, so a missing key fails and so does one too many.
        EXPECT_EQ(posts.list[0].userInfo, expected);
        // The comparison above would accept an integer 5 for 5.0, since QVariant compares numbers
        // by value. The stored type is therefore checked on its own. as_const keeps the loop from
        // detaching the shared map.
        for (const QVariant& value : std::as_const(posts.list[0].userInfo)) {
            if (value.typeId() != QMetaType::QString) {
                EXPECT_EQ(value.typeId(), QMetaType::Double) << "plain double-precision numbers";
            }
        }
    }
}

// A question that blocks the window (a sheet of it, such as the unsaved
// changes one, or the application's quit question) has no toolbar over it:
// the toolbars step aside while it shows, one reported meanwhile too, and
// come back where their sites are once it has gone.
TEST(SiteToolbarOverlayQuestions, ToolbarsStepAsideWhileAQuestionBlocksTheirWindow)
{
    NotificationCenter center;
    QWidget window;
    window.resize(900, 700);
    // Belongs to the window, unlike the viewport of the fixture, because a question blocks a
    // top-level window and the toolbars have to notice it through theirs.
    auto* viewport = new QWidget(&window);
    viewport->setGeometry(0, 0, 900, 700);
    SiteToolbarOverlay overlay(*viewport, center, [] { return QPointF(30, 12); });
    overlay.setAnimated(false);
    window.show();
    // Visibility is checked from here on, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto entry = [](const QString& id, QPointF at) -> SiteToolbarData {
        return {id, SiteToolbarData::Text{sampleText()}, at, QSizeF(100, 40)};
    };
    overlay.setEntries({entry("a", {100, 40}), entry("b", {100, 300})});
    // An id without a toolbar, a hidden toolbar and one that is not at its target all count as not
    // shown.
    const auto shown = [&](const QStringList& ids) {
        for (const QString& id : ids) {
            QWidget* toolbar = overlay.toolbar(id);
            if (!toolbar || !toolbar->isVisible() || toolbar->geometry() != overlay.targetGeometry(id))
                return false;
        }
        return true;
    };
    // Also true when there are no toolbars at all, so entries have to be set before this is asked.
    const auto hidden = [&] {
        for (QWidget* toolbar : overlay.toolbars()) {
            if (toolbar->isVisible())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(shown({"a", "b"}));

    struct Case {
        const char* question;
        QWidget* parent;
        Qt::WindowModality modality;
    };
    const Case cases[] = {{"a sheet of the window", &window, Qt::WindowModal},
                          {"the quit question", nullptr, Qt::ApplicationModal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // Both rounds begin with the same two toolbars; the "c" of the round before is dropped
        // here.
        overlay.setEntries({entry("a", {100, 40}), entry("b", {100, 300})});
        auto* question = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Save the changes?"),
                                         QMessageBox::Save | QMessageBox::Cancel, c.parent);
        // As each is asked: the sheet opened over its window, the quit
        // question shown modal to the whole program (its exec()).
        question->setWindowModality(c.modality);
        // show() returns at once, where exec() would hold the test until an answer came. The
        // modality has to be set before it, as it has no effect on a window already shown.
        question->show();
        ASSERT_TRUE(QTest::qWaitFor(hidden));
        // A site selected meanwhile waits with the others.
        overlay.setEntries({entry("a", {100, 40}), entry("b", {100, 300}), entry("c", {300, 300})});
        // Asked straight after setEntries() and without waiting, so the toolbar for "c" may not
        // appear even for a moment.
        EXPECT_TRUE(hidden());
        question->done(QMessageBox::Cancel);
        delete question;
        // Waits for all three, so "c", which has not been visible yet, has to appear at its own
        // place as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown({"a", "b", "c"}); }));
    }
}
