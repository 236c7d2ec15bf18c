/*
 * Describes the sample designs and blank formats as plain values, which the generator then turns
 * into documents and pictures. Small helpers make text runs and page items from strings, faces and
 * boxes in inches; the design functions lay those items out on panels, with card(),
 * calendarDesign() and blank() filling in the fields that designs of one kind share.
 * sampleDesigns() and sampleBlanks() are the two ways in and build their lists anew on each call.
 * Nothing here draws or looks anything up: names of shapes, art, frames and photos pass through as
 * text, so they must match the library's spelling. The faces, colours and sizes are shared
 * constants.
 */
#include "SampleDesigns.h"

#include <QDate>
#include <QLocale>

namespace {

// Selects one of a Face's four font names in run() and sets the run's bold and italic flags.
enum class Style { regular, bold, italic, boldItalic };

// Filled by position in the constants below: family, regular, bold, italic, bold italic. All are
// strings, so the compiler would not notice two names in the wrong order.
struct Face {
    QString family;
    QString regular, bold, italic, boldItalic; // PostScript names
};

const Face helvetica{"Helvetica", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"};
const Face times{"Times", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
const Face palatino{"Palatino", "Palatino-Roman", "Palatino-Bold", "Palatino-Italic", "Palatino-BoldItalic"};
// One font fills all four slots, so a style passed to run() with this face can change the run's
// flags but not its font name.
const Face chancery{"Zapf Chancery", "ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic",
                    "ZapfChancery-MediumItalic", "ZapfChancery-MediumItalic"};
// The slots go by use, not by the weight in the font's name: Light stands as regular and Demi as
// bold here, as Book and Demi do for Avant Garde.
const Face bookman{"Bookman", "Bookman-Light", "Bookman-Demi", "Bookman-LightItalic", "Bookman-DemiItalic"};
const Face avantGarde{"Avant Garde", "AvantGarde-Book", "AvantGarde-Demi", "AvantGarde-BookOblique",
                      "AvantGarde-DemiOblique"};
const Face courier{"Courier", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};

// Describes the font twice, as a TextRun needs: by family with flags, and by PostScript name.
// Helvetica with Style::bold gives the family "Helvetica", bold true, italic false and the font
// name "Helvetica-Bold". Underline is left at its default, false.
TextRun run(const QString& text, const Face& face, double size, const QColor& color, Style style = Style::regular)
{
    TextRun r;
    r.text = text;
    r.family = face.family;
    r.size = size;
    r.color = color;
    r.bold = style == Style::bold || style == Style::boldItalic;
    // Chancery runs count as italic in every style, since its only font is an italic. The test
    // compares addresses, so the face must arrive by reference: a copy of chancery would not be
    // recognised.
    r.italic = style == Style::italic || style == Style::boldItalic || &face == &chancery;
    r.fontName = style == Style::bold ? face.bold
        : style == Style::italic      ? face.italic
        : style == Style::boldItalic  ? face.boldItalic
                                      : face.regular;
    return r;
}

// The runs share one box and follow each other directly, so a line break or a space between two of
// them has to be in their text, as in "Happy\n". The text stays straight, because arcRange keeps
// its 0 unless the caller sets it afterwards.
TextItem text(QRectF box, QList<TextRun> runs, TextAlignment alignment = TextAlignment::center)
{
    TextItem t;
    t.box = box;
    t.runs = std::move(runs);
    t.alignment = alignment;
    return t;
}

// The calls here pass no outline, which leaves an invalid QColor and a width of 0. Even the
// "Square, Outline 1" borders get their colour through `fill`, because the border is the shape
// itself. The values below must keep the order of ShapeItem's members.
ShapeItem shape(const QString& name, QRectF box, QColor fill, QColor outline = {}, double width = 0)
{
    return ShapeItem{name, box, fill, outline, width};
}

// Takes the box before the flag, the reverse of GraphicItem's member order, so that the usual
// embedded art can leave the flag out. Passing false makes the document refer to the library's
// picture.
GraphicItem art(const QString& path, QRectF box, bool embedded = true)
{
    return GraphicItem{path, embedded, box};
}

// Two names side by side, the frame first and its photo second; swapped, they would still compile.
FrameItem frame(const QString& name, const QString& photo, QRectF box)
{
    return FrameItem{name, photo, box};
}

// Half of a Letter sheet each way: 8.5 / 2 = 4.25 and 11 / 2 = 5.5 inches. The card layouts use
// these numbers directly in their boxes, so a change here would not move their items.
const QSizeF quarterFold(4.25, 5.5);
const QSizeF landscapeLetter(11.0, 8.5);
const QColor ink(40, 40, 50);
const QColor berry(190, 30, 80);
const QColor navy(30, 50, 110);
const QColor forest(40, 110, 60);
const QColor gold(175, 130, 30);

// Sets what the folded cards share: card type 1 and the quarter-fold page size. Panels are kept in
// the order given, cover first and back last, and each measures its boxes from its own top-left
// corner. The callers pass four panels; the number is not checked here.
SampleDesign card(const QString& category, const QString& file, const QString& modelType, const QString& projectType,
                QList<SamplePanel> panels, const QString& search)
{
    SampleDesign d;
    d.categoryPath = category;
    d.fileName = file;
    d.modelType = modelType;
    d.projectType = projectType;
    d.cardType = 1;
    d.pageSize = quarterFold;
    d.panels = std::move(panels);
    d.searchText = search;
    return d;
}

// Shared by all the designs made with card(), as their fourth panel, so an edit here changes every
// one of them.
SamplePanel backPanel()
{
    // Above the program's logo, clear of the rights notice that the back
    // page prints under it (the foot of a 5.5-inch page).
    return {{text(QRectF(0.5, 3.7, 3.25, 0.5), {run("Made with Tallowby Quillory", helvetica, 7, QColor(120, 120, 120))})}};
}

// The one card with text on its second panel; the others leave that panel empty. The cake inside
// is passed with false, so it is taken from the library, while the balloons on the cover are
// embedded. The square that colours the cover has the size of the whole page and is listed before
// the items that lie on it.
SampleDesign balloons()
{
    return card("Greeting Cards/Birthday", "Balloons.qmrf", "ZEGC", "Greeting Card",
                {{{shape("Square", QRectF(0, 0, 4.25, 5.5), QColor(255, 244, 230)),
                   art("Clip Art/Celebrations/Balloon.png", QRectF(0.3, 0.4, 1.4, 1.6)),
                   art("Clip Art/Celebrations/Balloon.png", QRectF(1.5, 0.2, 1.3, 1.5)),
                   art("Clip Art/Celebrations/Balloon.png", QRectF(2.6, 0.5, 1.4, 1.6)),
                   text(QRectF(0.3, 2.6, 3.65, 1.6),
                        {run("Happy\n", chancery, 40, berry), run("Birthday!", helvetica, 34, navy, Style::bold)})}},
                 {{text(QRectF(0.4, 2.2, 3.45, 1.0), {run("Another year of adventures", palatino, 14, ink, Style::italic)},
                        TextAlignment::left)}},
                 {{text(QRectF(0.4, 1.5, 3.45, 2.5),
                        {run("Wishing you a day full of\n", times, 16, ink),
                         run("laughter", times, 18, berry, Style::boldItalic), run(" and cake!", times, 16, ink)}),
                   art("Clip Art/Celebrations/Cake.png", QRectF(1.5, 3.7, 1.25, 1.25), false)}},
                 backPanel()},
                "birthday balloons party happy");
}

SampleDesign birthdayStars()
{
    // Built ahead of the card because text() has no argument for an arc; the finished item is then
    // placed in the cover's list like any other.
    TextItem arc = text(QRectF(0.3, 0.5, 3.65, 1.4), {run("Shine Bright", avantGarde, 30, gold, Style::bold)});
    // In radians: 1.2 is about 69 degrees. Any value above 0 makes the text bent.
    arc.arcRange = 1.2;
    return card("Greeting Cards/Birthday", "Birthday Stars.qmrf", "ZEGC", "Greeting Card",
                {{{shape("Square", QRectF(0, 0, 4.25, 5.5), navy), arc,
                   art("Clip Art/Celebrations/Star.png", QRectF(1.1, 2.0, 2.0, 2.0)),
                   text(QRectF(0.3, 4.2, 3.65, 0.8), {run("It's your birthday", helvetica, 16, Qt::white)})}},
                 {{}},
                 {{text(QRectF(0.4, 2.0, 3.45, 1.5), {run("May all your wishes\ncome true.", bookman, 18, navy)})}},
                 backPanel()},
                "birthday stars night shine arc");
}

SampleDesign thankYouFlowers()
{
    return card("Greeting Cards/Thank You", "Thank You Flowers.qmrf", "ZEGC", "Greeting Card",
                {{{frame("Wooden", "Meadow", QRectF(0.5, 0.4, 3.25, 2.6)),
                   art("Clip Art/Nature/Flower.png", QRectF(0.2, 3.0, 1.0, 1.0)),
                   art("Clip Art/Nature/Flower.png", QRectF(3.05, 3.0, 1.0, 1.0)),
                   text(QRectF(0.5, 3.4, 3.25, 1.6),
                        {run("Thank\n", palatino, 36, forest, Style::bold), run("you", chancery, 36, berry)})}},
                 {{}},
                 {{text(QRectF(0.4, 1.8, 3.45, 1.8),
                        {run("Your kindness means\nthe world to me.", times, 17, ink, Style::italic)}),
                   shape("Line, Thin 1", QRectF(1.1, 3.8, 2.05, 0.04), forest)}},
                 backPanel()},
                "thank you thanks flowers meadow");
}

// The pale blue square colours the cover alone, since an item belongs to the panel that lists it;
// the message panel needs its own square if it is to be coloured too.
SampleDesign winterWishes()
{
    return card("Greeting Cards/Holidays", "Winter Wishes.qmrf", "ZEGC", "Greeting Card",
                {{{shape("Square", QRectF(0, 0, 4.25, 5.5), QColor(225, 238, 250)),
                   art("Clip Art/Nature/Snowflake.png", QRectF(0.3, 0.3, 1.0, 1.0)),
                   art("Clip Art/Nature/Snowflake.png", QRectF(2.9, 0.6, 1.0, 1.0)),
                   art("Clip Art/Nature/Snowflake.png", QRectF(1.6, 1.4, 1.1, 1.1)),
                   text(QRectF(0.3, 3.0, 3.65, 1.8),
                        {run("Warm\n", bookman, 34, navy, Style::bold), run("Winter Wishes", bookman, 24, QColor(70, 140, 220))})}},
                 {{}},
                 {{text(QRectF(0.4, 1.8, 3.45, 1.8),
                        {run("Peace, joy and cocoa\nall season long.", helvetica, 15, navy)}, TextAlignment::center)}},
                 backPanel()},
                "holiday winter snow snowflake season");
}

SampleDesign mothersDay()
{
    return card("Greeting Cards/Holidays", "Mother's Day.qmrf", "ZEGC", "Greeting Card",
                {{{shape("Square, Outline 1", QRectF(0.2, 0.2, 3.85, 5.1), QColor(230, 120, 170)),
                   art("Clip Art/Celebrations/Heart.png", QRectF(1.4, 0.6, 1.45, 1.45)),
                   text(QRectF(0.4, 2.4, 3.45, 2.2),
                        {run("For the best\n", palatino, 18, ink, Style::italic), run("Mom", chancery, 54, berry),
                         run("\nin the world", palatino, 18, ink, Style::italic)})}},
                 {{}},
                 {{text(QRectF(0.4, 1.6, 3.45, 2.2), {run("Thank you for everything.\nWith love & hugs,", times, 16, ink)},
                        TextAlignment::right)}},
                 backPanel()},
                "mother's day mom love heart");
}

// The cover's text is light gold because it lies on a dark square; the message inside has no such
// square and goes back to the dark ink. Frame and heart are centred on the page: 0.55 + 3.15 / 2
// and 1.75 + 0.75 / 2 both give 2.125, half of 4.25.
SampleDesign goldenHearts()
{
    return card("Greeting Cards/Anniversary", "Golden Hearts.qmrf", "ZEGC", "Greeting Card",
                {{{shape("Square", QRectF(0, 0, 4.25, 5.5), QColor(60, 20, 40)),
                   frame("Gold", "Sunset", QRectF(0.55, 0.45, 3.15, 2.6)),
                   text(QRectF(0.3, 3.3, 3.65, 1.4),
                        {run("Happy ", times, 22, QColor(250, 220, 120)), run("Anniversary", chancery, 30, QColor(250, 220, 120))}),
                   art("Clip Art/Celebrations/Heart.png", QRectF(1.75, 4.65, 0.75, 0.75))}},
                 {{}},
                 {{text(QRectF(0.4, 1.6, 3.45, 2.2), {run("Here's to many more\nyears together.", palatino, 17, ink)})}},
                 backPanel()},
                "anniversary gold love hearts sunset");
}

// An invitation is made by card() as well and differs from a greeting card in its category, model
// type and project type. The details are one left-aligned text, and the double line break after
// the time leaves a blank line before the address.
SampleDesign gardenParty()
{
    SampleDesign d = card("Invitations", "Garden Party.qmrf", "ZEIN", "Invitation",
                        {{{shape("Square", QRectF(0, 0, 4.25, 5.5), QColor(238, 248, 232)),
                           frame("Silver", "Meadow", QRectF(0.7, 0.4, 2.85, 2.3)),
                           text(QRectF(0.3, 2.9, 3.65, 1.5),
                                {run("You're invited to a\n", helvetica, 14, forest),
                                 run("Garden Party", chancery, 34, forest)}),
                           art("Clip Art/Nature/Leaf.png", QRectF(0.2, 4.5, 0.8, 0.8)),
                           art("Clip Art/Nature/Leaf.png", QRectF(3.25, 4.5, 0.8, 0.8))}},
                         {{}},
                         {{text(QRectF(0.4, 0.8, 3.45, 3.6),
                                {run("Saturday, June 12\n", avantGarde, 16, ink, Style::bold),
                                 run("3 o'clock in the afternoon\n\n", avantGarde, 13, ink),
                                 run("12 Orchard Lane\n", avantGarde, 13, ink),
                                 run("Please reply by June 1", avantGarde, 11, forest, Style::italic)},
                                TextAlignment::left)}},
                         backPanel()},
                        "invitation party garden summer");
    return d;
}

// The library's folder of calendar designs: a design there is a calendar
// project, asks for its first month and gets the application's grids.
const QString calendarDesigns = "Other Projects/Calendars";

// A month's day numbers under two-letter weekday names, Sunday first, in lines
// of seven columns for a fixed-width font.
QString monthGridText(const QDate& first)
{
    // The heading is 20 characters wide, and so is a full week: seven cells of two characters with
    // six spaces between them.
    QString grid = "Su Mo Tu We Th Fr Sa\n";
    // Qt numbers the weekdays from Monday, 1, to Sunday, 7. The remainder turns Sunday into 0 and
    // leaves the others, which is the number of empty cells before the 1st: October 2027 starts on
    // a Friday, so 5, and August 2027 on a Sunday, so 0.
    const int lead = first.dayOfWeek() % 7;
    QStringList cells;
    for (int i = 0; i < lead; ++i)
        cells << "  ";
    // Padding to two characters keeps the days 1 to 9 as wide as the rest, so the columns do not
    // shift.
    for (int day = 1; day <= first.daysInMonth(); ++day)
        cells << QString("%1").arg(day, 2);
    // Takes seven cells at a time; mid() returns fewer when the list runs out. October 2027 has 5
    // + 31 = 36 cells, so the slices start at 0, 7, 14, 21, 28 and 35, and the last holds only the
    // 31st. A line break follows a slice only if another comes after it: 28 + 7 is below 36, 35 +
    // 7 is not.
    for (int i = 0; i < cells.size(); i += 7)
        grid += cells.mid(i, 7).join(' ') + (i + 7 < cells.size() ? "\n" : "");
    return grid;
}

// A landscape Letter calendar design in the calendar designs' folder.
SampleDesign calendarDesign(const char* fileName, const char* searchText)
{
    // Panels and pictureOnly stay empty here. The caller adds its pages, and may replace the
    // category as calendar() does.
    SampleDesign d;
    d.categoryPath = calendarDesigns;
    d.fileName = fileName;
    d.modelType = "ZECL";
    d.projectType = "Calendar";
    d.cardType = 2;
    d.pageSize = landscapeLetter;
    d.searchText = searchText;
    return d;
}

// A year of 2027 in twelve pages, each month a fixed picture of its days: no
// grid follows a chosen month here, so it lies outside the calendar folders,
// which would ask for a first month and then not show it.
SampleDesign calendar()
{
    SampleDesign d = calendarDesign("Seasons 2027.qmrf", "calendar 2027 seasons months year");
    // Replaces the folder set by calendarDesign(); the model type, project type and page size
    // remain those of a calendar.
    d.categoryPath = "Other Projects/Planners";
    // This list and the next are read in step, entry month - 1 of each, so a picture must stand at
    // the same place as the folder that holds it: "Heart" is second here and "Celebrations" second
    // there. The name also hides the art() helper inside this function, which is why the loop
    // builds its GraphicItem directly.
    const QStringList art{"Snowflake", "Heart", "Leaf", "Flower", "Flower", "Sun",
                          "Sun", "Star", "Leaf", "Leaf", "Cake", "Gift"};
    const QStringList folder{"Nature", "Celebrations", "Nature", "Nature", "Nature", "Nature",
                             "Nature", "Celebrations", "Nature", "Nature", "Celebrations", "Celebrations"};
    // A fixed locale, so the month names do not follow the language of the machine that runs the
    // generator.
    const QLocale english(QLocale::English);
    for (int month = 1; month <= 12; ++month) {
        const QString grid = monthGridText(QDate(2027, month, 1));
        SamplePanel panel;
        // Odd months get a navy band and even ones a green one. Every third month (3, 6, 9 and 12)
        // refers to its picture in the library, and the other eight embed theirs. The grid is
        // aligned left so that a short last week stays under the first weekdays.
        panel.items << shape("Square", QRectF(0, 0, 11, 1.3), month % 2 ? navy : forest)
                    << text(QRectF(0.5, 0.2, 10, 0.9),
                            {run(english.monthName(month), palatino, 36, Qt::white, Style::bold),
                             run("  2027", palatino, 24, QColor(250, 220, 120))})
                    << GraphicItem{"Clip Art/" + folder[month - 1] + "/" + art[month - 1] + ".png", month % 3 != 0,
                                   QRectF(0.7, 2.3, 3.6, 3.6)}
                    << text(QRectF(5.0, 1.8, 5.6, 5.8), {run(grid, courier, 20, ink)}, TextAlignment::left);
        d.panels << panel;
    }
    return d;
}

// A monthly calendar template (its design code in its name): the artwork
// stays on the page and the month grid is drawn over it, moved right of the
// middle. The page holds artwork only, so whatever the user adds is theirs;
// the grid of its pictures stands for the one the application draws.
SampleDesign harvestCalendar()
{
    SampleDesign d = calendarDesign("Harvest 998P14_982055e.qmrf", "calendar monthly harvest autumn leaves");
    const QColor cream(255, 247, 232);
    const QColor wheat(246, 222, 184);
    const QColor pumpkin(235, 130, 40);
    const QColor rust(170, 70, 30);
    // The artwork stands in a band at the left edge, beside the grid, which
    // takes the rest of the page from about two inches in.
    SamplePanel page;
    // The strip of artwork is 1.55 inches wide and the pictures are centred in it: the sun at 0.2
    // + 1.15 / 2 = 0.775, the leaves at 0.3 + 0.95 / 2 = 0.775. The thin orange bar runs from 1.5
    // to 1.56 and so covers the edge where the two background colours meet.
    page.items << shape("Square", QRectF(0, 0, 11, 8.5), cream)
               << shape("Square", QRectF(0, 0, 1.55, 8.5), wheat)
               << shape("Square", QRectF(1.5, 0, 0.06, 8.5), pumpkin)
               << art("Clip Art/Nature/Sun.png", QRectF(0.2, 0.4, 1.15, 1.15))
               << art("Clip Art/Nature/Leaf.png", QRectF(0.3, 2.3, 0.95, 0.95))
               << art("Clip Art/Nature/Flower.png", QRectF(0.25, 4.1, 1.05, 1.05))
               << art("Clip Art/Nature/Leaf.png", QRectF(0.3, 6.1, 0.95, 0.95));
    d.panels << page;
    // Goes into pictureOnly, not onto the page: in the document these items would be there in
    // addition to the grid that the application draws. Both boxes start beyond the strip, at 2.2
    // and 2.6 inches.
    d.pictureOnly << text(QRectF(2.2, 0.55, 7.9, 0.9), {run("October 2027", chancery, 40, rust)})
                  << text(QRectF(2.6, 1.8, 7.2, 6.0), {run(monthGridText(QDate(2027, 10, 1)), courier, 24, rust)},
                          TextAlignment::left);
    return d;
}

// A yearly calendar template: a band of artwork at the top; the application
// draws the year under it and the twelve months below in four columns, as
// its pictures show them.
SampleDesign carnivalCalendar()
{
    SampleDesign d = calendarDesign("Carnival P14_B1148E.qmrf", "calendar yearly year carnival party balloons");
    const QColor plum(125, 0, 175);
    SamplePanel page;
    // The artwork keeps to the top 1.3 inches and the rule lies along the foot of that band. The
    // pictures leave the middle free, from 2.35 to 8.5 inches across.
    page.items << shape("Square", QRectF(0, 0, 11, 1.3), QColor(240, 225, 250))
               << shape("Line, Thin 1", QRectF(0.4, 1.3, 10.2, 0.04), plum)
               << art("Clip Art/Celebrations/Balloon.png", QRectF(0.3, 0.1, 0.95, 1.1))
               << art("Clip Art/Celebrations/Star.png", QRectF(1.6, 0.3, 0.75, 0.75))
               << art("Clip Art/Celebrations/Gift.png", QRectF(8.5, 0.25, 0.8, 0.8))
               << art("Clip Art/Celebrations/Balloon.png", QRectF(9.75, 0.1, 0.95, 1.1));
    // Centred on the page, 4.2 + 2.6 / 2 = 5.5, and placed between the band, which ends at 1.3,
    // and the first months at 2.35.
    d.pictureOnly << text(QRectF(4.2, 1.45, 2.6, 0.8), {run("2027", avantGarde, 40, plum, Style::bold)});
    const QLocale english(QLocale::English);
    for (int month = 1; month <= 12; ++month) {
        // Counts from 0 across and then down. June gives 5, so column 1 and row 1, and its box
        // starts at 0.7 + 2.5 = 3.2 across and 2.35 + 2.0 = 4.35 down. December, in column 3 and
        // row 2, ends at 10.5 by 8.25, still inside the 11 by 8.5 page.
        const int column = (month - 1) % 4;
        const int row = (month - 1) / 4;
        d.pictureOnly << text(QRectF(0.7 + column * 2.5, 2.35 + row * 2.0, 2.3, 1.9),
                              {run(english.monthName(month) + "\n", avantGarde, 10, plum, Style::bold),
                               run(monthGridText(QDate(2027, month, 1)), courier, 7, ink)});
    }
    d.panels << page;
    return d;
}

// The grid of a blank calendar in its pictures: a month, or the twelve of a
// year, as the application will draw them on the page. A fixed year, so a
// rebuild writes the same pictures.
constexpr int sketchYear = 2027;

// Boxes are worked out from the page size, so the margins hold for another format: half an inch
// beside the title, one inch beside the grid. On a page 8.5 inches high the grid's box runs from
// 1.6 to 1.6 + 6.4 = 8.0.
QList<DesignItem> monthSketch(QSizeF page)
{
    const QDate first(sketchYear, 1, 1);
    return {text(QRectF(0.5, 0.4, page.width() - 1, 1.0), {run("January", helvetica, 36, ink, Style::bold)}),
            text(QRectF(1.0, 1.6, page.width() - 2, page.height() - 2.1), {run(monthGridText(first), courier, 26, ink)})};
}

// The twelve months in four columns and three rows under the year, with boxes that follow the page
// size; carnivalCalendar() has fixed positions instead, to fit its band.
QList<DesignItem> yearSketch(QSizeF page)
{
    const int year = sketchYear;
    QList<DesignItem> items{text(QRectF(0.5, 0.3, page.width() - 1, 0.9), {run(QString::number(year), helvetica, 36, ink, Style::bold)})};
    const QLocale english(QLocale::English);
    // Half an inch is left free at each side, and 1.5 inches in all above and below. Landscape
    // Letter gives cells of 10 / 4 = 2.5 by 7 / 3, about 2.33 inches.
    const double width = (page.width() - 1) / 4;
    const double height = (page.height() - 1.5) / 3;
    for (int month = 1; month <= 12; ++month) {
        const int column = (month - 1) % 4;
        const int row = (month - 1) / 4;
        // Each box is 0.1 inches smaller than its cell, which keeps neighbouring months apart.
        // December starts at 0.5 + 3 * 2.5 = 8.0 and ends at 10.4.
        items << text(QRectF(0.5 + column * width, 1.3 + row * height, width - 0.1, height - 0.1),
                      {run(english.monthName(month) + "\n", helvetica, 10, ink, Style::bold),
                       run(monthGridText(QDate(year, month, 1)), courier, 7, ink)});
    }
    return items;
}

SampleDesign addressLabels()
{
    SampleDesign d;
    d.categoryPath = "Labels";
    d.fileName = "Address Labels.qmrf";
    d.modelType = "ZELB";
    d.projectType = "Label";
    d.cardType = 2;
    d.pageSize = QSizeF(4.0, 2.0);
    d.searchText = "label address mailing return";
    // A single panel is the whole label. The line's box is 0.02 wide and 1.4 high, which makes it
    // an upright divider between the leaf, ending at 1.25, and the text, starting at 1.5.
    d.panels << SamplePanel{{art("Clip Art/Nature/Leaf.png", QRectF(0.15, 0.45, 1.1, 1.1)),
                           shape("Line, Thin 1", QRectF(1.35, 0.3, 0.02, 1.4), forest),
                           text(QRectF(1.5, 0.25, 2.35, 1.5),
                                {run("Jordan Avery\n", helvetica, 14, ink, Style::bold),
                                 run("27 Willow Road\nSpringfield, ST 12345", helvetica, 11, ink)},
                                TextAlignment::left)}};
    return d;
}

// Makes both business cards. The flag alone decides on layout and search words, and the file name
// is not looked at, so the caller must pass a pair that belongs together.
SampleDesign businessCard(const QString& file, bool modern)
{
    SampleDesign d;
    d.categoryPath = "Business Cards";
    d.fileName = file;
    d.modelType = "ZEBC";
    d.projectType = "Business Card";
    d.cardType = 2;
    d.pageSize = QSizeF(3.5, 2.0);
    // The circle is centred across the coloured strip: 0.25 + 0.6 / 2 = 0.55, half of 1.1. The
    // text starts at 1.3, clear of the strip.
    if (modern) {
        d.searchText = "business card modern bold";
        d.panels << SamplePanel{{shape("Square", QRectF(0, 0, 1.1, 2.0), berry),
                               shape("Circle", QRectF(0.25, 0.65, 0.6, 0.6), Qt::white),
                               text(QRectF(1.3, 0.2, 2.05, 0.8),
                                    {run("Sam Rivera\n", avantGarde, 14, ink, Style::bold),
                                     run("Designer", avantGarde, 10, berry)},
                                    TextAlignment::left),
                               text(QRectF(1.3, 1.1, 2.05, 0.75),
                                    {run("555-0100\nsam@example.org", avantGarde, 8.5, ink)}, TextAlignment::left)}};
    } else {
        // The dot in the contact line below is not ASCII. QString reads such a literal as UTF-8,
        // so this source has to be saved in that encoding.
        d.searchText = "business card classic elegant";
        d.panels << SamplePanel{{shape("Square, Outline 1", QRectF(0.08, 0.08, 3.34, 1.84), gold),
                               text(QRectF(0.3, 0.3, 2.9, 0.8),
                                    {run("Morgan Blake\n", times, 15, navy, Style::bold),
                                     run("Bookbinder", times, 10, gold, Style::italic)}),
                               shape("Line, Thin 1", QRectF(1.0, 1.15, 1.5, 0.02), gold),
                               text(QRectF(0.3, 1.25, 2.9, 0.5), {run("4 Paper Street · 555-0199", times, 8.5, ink)},
                                    TextAlignment::center)}};
    }
    return d;
}

// Both certificates share one layout; the flag changes the accent colour, the picture, the wording
// and the search words. As with the business cards, the file name has to be chosen to match.
SampleDesign certificate(const QString& file, bool achievement)
{
    SampleDesign d;
    d.categoryPath = "Certificates";
    d.fileName = file;
    d.modelType = "ZECT";
    d.projectType = "Certificate";
    d.cardType = 2;
    d.pageSize = landscapeLetter;
    const QColor accent = achievement ? navy : forest;
    d.searchText = achievement ? "certificate achievement award" : "certificate appreciation thanks";
    // Two nested borders, 0.3 and 0.55 inches from the edges. Title, name and picture are centred
    // at 5.5, the middle of the 11-inch page. The gold line at 5.45 lies just under the name's
    // box, which ends at 4.4 + 1.0 = 5.4, so moving the name means moving the line.
    d.panels << SamplePanel{{shape("Square, Outline 1", QRectF(0.3, 0.3, 10.4, 7.9), accent),
                           shape("Square, Outline 1", QRectF(0.55, 0.55, 9.9, 7.4), gold),
                           art(achievement ? "Clip Art/Celebrations/Star.png" : "Clip Art/Nature/Flower.png",
                               QRectF(4.8, 0.8, 1.4, 1.4)),
                           text(QRectF(1.0, 2.2, 9.0, 1.4),
                                {run(achievement ? "Certificate of Achievement" : "Certificate of Appreciation",
                                     chancery, 44, accent)}),
                           text(QRectF(1.0, 3.7, 9.0, 0.6), {run("is proudly presented to", palatino, 18, ink, Style::italic)}),
                           text(QRectF(1.0, 4.4, 9.0, 1.0), {run("Alex Morgan", bookman, 36, ink, Style::bold)}),
                           shape("Line, Thin 1", QRectF(2.5, 5.45, 6.0, 0.03), gold),
                           text(QRectF(1.0, 5.7, 9.0, 1.0),
                                {run(achievement ? "for outstanding effort and results" : "with gratitude for your help",
                                     palatino, 16, ink)}),
                           text(QRectF(1.0, 6.9, 4.0, 0.6), {run("Date", helvetica, 11, ink)}, TextAlignment::left),
                           text(QRectF(6.0, 6.9, 4.0, 0.6), {run("Signature", helvetica, 11, ink)}, TextAlignment::right)}};
    return d;
}

// The search text is left empty and the pages without items. `panels` still matters: it fixes how
// many pages the format has, four for a folded card and one for the other formats.
SampleDesign blank(const QString& category, const QString& file, const QString& modelType, const QString& projectType,
                 int cardType, QSizeF size, int panels)
{
    SampleDesign d;
    d.categoryPath = category;
    d.fileName = file;
    d.modelType = modelType;
    d.projectType = projectType;
    d.cardType = cardType;
    d.pageSize = size;
    for (int i = 0; i < panels; ++i)
        d.panels << SamplePanel{};
    return d;
}

// A blank of the library's calendar folder, known as a month or a year by the
// word in its name: the application draws its grid under what the page holds.
SampleDesign calendarBlank(const QString& file, QList<DesignItem> sketch)
{
    // Always one landscape Letter page. The sketch goes to pictureOnly, so the page itself stays
    // as empty as that of any other blank.
    SampleDesign d = blank("Calendars", file, "ZECL", "Calendar", 2, landscapeLetter, 1);
    d.pictureOnly = std::move(sketch);
    return d;
}

} // namespace

// The order counts: main.cpp lists files in this order, and categories in the order in which they
// first appear. A file name must be unique within its category, because the design is written
// under that name, and must end in ".qmrf", from which the thumbnail's name is made.
QList<SampleDesign> sampleDesigns()
{
    return {balloons(),
            birthdayStars(),
            thankYouFlowers(),
            winterWishes(),
            mothersDay(),
            goldenHearts(),
            gardenParty(),
            calendar(),
            harvestCalendar(),
            carnivalCalendar(),
            addressLabels(),
            businessCard("Modern.qmrf", true),
            businessCard("Classic.qmrf", false),
            certificate("Achievement.qmrf", true),
            certificate("Appreciation.qmrf", false)};
}

// The formats repeat the page sizes and model types of the designs above, and the two have to be
// kept in step by hand.
QList<SampleDesign> sampleBlanks()
{
    return {blank("Greeting Cards", "Quarter-Fold Card.qmrf", "ZEGC", "Greeting Card", 1, quarterFold, 4),
            blank("Greeting Cards", "Invitation.qmrf", "ZEIN", "Invitation", 1, quarterFold, 4),
            calendarBlank("Monthly Calendar.qmrf", monthSketch(landscapeLetter)),
            calendarBlank("Yearly Calendar.qmrf", yearSketch(landscapeLetter)),
            blank("Labels", "Address Label.qmrf", "ZELB", "Label", 2, QSizeF(4.0, 2.0), 1),
            blank("Business Cards", "Business Card.qmrf", "ZEBC", "Business Card", 2, QSizeF(3.5, 2.0), 1),
            blank("Certificates", "Certificate.qmrf", "ZECT", "Certificate", 2, landscapeLetter, 1)};
}
