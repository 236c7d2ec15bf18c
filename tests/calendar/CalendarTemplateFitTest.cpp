// A calendar template's grid lies whole on its page.
#include "CalendarTestSupport.h"
#include "calendar/CalendarFonts.h"
#include "calendar/CalendarLayer.h"
#include "calendar/CalendarTemplateStyle.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace calendartest;

// One text a painter drew, in device units: the box its line takes and the
// part of that box the painter's clip lets through.
struct DrawnText {
    QString text;
    QRectF box;
    QRectF visible;
    QString family;
    double size = 0; // device units
    QColor color;
};

// Records the texts drawn on it and ignores everything else.
class TextRecorder : public QPaintEngine {
public:
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        const QPainter& p = *painter();
        const QFontMetricsF metrics(item.font(), p.device());
        const QRectF line(origin.x(), origin.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                          metrics.ascent() + metrics.descent());
        const QTransform toDevice = p.combinedTransform();
        DrawnText drawn;
        drawn.text = item.text();
        drawn.box = toDevice.mapRect(line);
        drawn.visible = p.hasClipping() ? drawn.box & toDevice.mapRect(p.clipBoundingRect()) : drawn.box;
        drawn.family = item.font().family();
        drawn.size = metrics.height() * std::sqrt(std::abs(toDevice.determinant()));
        drawn.color = p.pen().color();
        texts.append(drawn);
    }

    QList<DrawnText> texts;
};

// A page of `size` points at 72 dpi: one canvas unit a point.
class TextRecordingPage : public QPaintDevice {
public:
    explicit TextRecordingPage(QSize size)
        : m_size(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<DrawnText>& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / 72);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / 72);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    mutable TextRecorder m_engine;
};

struct TemplateCase {
    const char* name;
    const char* file;
    QDate start;
    bool landscape;
};

// Tests are listed by the case's name.
void PrintTo(const TemplateCase& c, std::ostream* os)
{
    *os << c.name;
}

const CalendarTemplate& templateOf(const QString& file)
{
    for (const CalendarTemplate& row : calendarTemplates()) {
        if (file.contains(row.designCode))
            return row;
    }
    static const CalendarTemplate none;
    return none;
}

class TemplateGridOnThePage : public ::testing::TestWithParam<TemplateCase> {};

// Every day of every month, every month's name and the year are drawn whole
// inside the page, at a size that can be read on paper, in the template's
// fonts and colours, on the side of the page the template moves its grid to.
TEST_P(TemplateGridOnThePage, EveryDayAndTitleWholeReadableInTheTemplatesStyle)
{
    const TemplateCase& c = GetParam();
    const CalendarTemplate& row = templateOf(QString::fromLatin1(c.file));
    ASSERT_NE(row.kind, CalendarKind::none);
    const bool yearly = row.kind == CalendarKind::yearlyTemplate;
    const QMRFFile document = letterDocument(72, c.landscape);
    const QSize pageSize = c.landscape ? QSize(792, 612) : QSize(612, 792);
    const CalendarPageSetup setup{
        CalendarProject::forOpenedPath("/home/user/Backup/Layouts/Other Projects/Calendars/" + QString(c.file)),
        c.start, unitedStates};

    TextRecordingPage page(pageSize);
    {
        QPainter painter(&page);
        paintCalendarLayer(painter, QSizeF(pageSize), document, 0, setup);
    }

    // What must be drawn: the days of each month shown, the month names, the year.
    std::multiset<QString> expectedDays;
    QStringList titles{QString::number(c.start.year())};
    const int firstMonth = yearly ? 1 : c.start.month();
    const int lastMonth = yearly ? 12 : c.start.month();
    for (int month = firstMonth; month <= lastMonth; ++month) {
        const QDate first(c.start.year(), month, 1);
        titles << unitedStates.standaloneMonthName(month);
        for (int day = 1; day <= first.daysInMonth(); ++day)
            expectedDays.insert(QString::number(day));
    }

    const QRectF paper(QPointF(0, 0), QSizeF(pageSize));
    std::multiset<QString> drawnDays;
    QRectF ink;
    for (const DrawnText& text : page.texts()) {
        SCOPED_TRACE(text.text.toStdString());
        ink |= text.box;
        // Nothing falls off the page or is cut by a clip.
        EXPECT_TRUE(paper.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.box))
            << text.box.left() << "," << text.box.top() << " " << text.box.width() << "x" << text.box.height();
        EXPECT_NEAR(text.visible.width(), text.box.width(), 0.5);
        EXPECT_NEAR(text.visible.height(), text.box.height(), 0.5);
        // Readable at print size: no line under 7 points.
        EXPECT_GE(text.size, 7.0);

        const bool isTitle = titles.contains(text.text);
        const CalendarFormatting& style = titles.first() == text.text ? row.monthAndYear
            : isTitle                                                 ? (yearly ? row.weekDayNames : row.monthAndYear)
            : text.text.front().isDigit()                             ? row.dayNumbers
                                                                      : row.weekDayNames;
        EXPECT_EQ(text.family, CalendarFonts::fontForName(CalendarFonts::installedName(style.fontName)).family());
        if (text.color == style.color && text.text.front().isDigit() && !isTitle) {
            drawnDays.insert(text.text);
        } else if (!text.text.front().isDigit() || isTitle) {
            EXPECT_EQ(text.color, style.color);
        }
    }
    EXPECT_EQ(drawnDays, expectedDays);
    for (const QString& title : titles) {
        const bool drawn = std::any_of(page.texts().begin(), page.texts().end(),
                                       [&](const DrawnText& text) { return text.text == title; });
        EXPECT_TRUE(drawn) << title.toStdString();
    }

    // The grid keeps to the side of the page the template moves it to (a
    // nudge of a few points gives it no side).
    const QPointF shift = ink.center() - paper.center();
    if (std::abs(row.offset.x()) > 50) {
        EXPECT_GT(shift.x() * row.offset.x(), 0) << shift.x();
    }
    if (std::abs(row.offset.y()) > 50) {
        EXPECT_GT(shift.y() * row.offset.y(), 0) << shift.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateGridOnThePage,
    ::testing::Values(TemplateCase{"HarvestJanuary", "Harvest 998P14_982055e.qmrf", QDate(2027, 1, 1), true},
                      TemplateCase{"HarvestOctober", "Harvest 998P14_982055e.qmrf", QDate(2027, 10, 1), true},
                      TemplateCase{"HarvestPortrait", "Harvest 998P14_982055e.qmrf", QDate(2027, 10, 1), false},
                      TemplateCase{"Harbour", "Harbour P14_972024.qmrf", QDate(2027, 5, 1), true},
                      TemplateCase{"Meadow", "Meadow P14_972026.qmrf", QDate(2027, 8, 1), true},
                      TemplateCase{"Carnival2027", "Carnival P14_B1148E.qmrf", QDate(2027, 1, 1), true},
                      TemplateCase{"Carnival2028", "Carnival P14_B1148E.qmrf", QDate(2028, 1, 1), true},
                      TemplateCase{"OrchardPortrait", "Orchard P14_B3419H.qmrf", QDate(2027, 1, 1), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A page of `widthInches` × `heightInches` at layoutInch 1000.
QMRFFile pageDocument(double widthInches, double heightInches)
{
    QMRFFile document = letterDocument(72);
    auto& panel = document.zedocument.greetingCard.panels[0];
    panel.layoutWidth = widthInches * 1000;
    panel.layoutHeight = heightInches * 1000;
    return document;
}

struct PaperCase {
    const char* name;
    double width; // inches
    double height;
};

const PaperCase papers[] = {
    {"LetterLandscape", 11, 8.5},
    {"LetterPortrait", 8.5, 11},
    {"A4Landscape", 297 / 25.4, 210 / 25.4},
    {"A4Portrait", 210 / 25.4, 297 / 25.4},
};

const QString calendarFiles[] = {
    "/home/user/Backup/Blanks/Calendars/Monthly Calendar.qmrf",
    "/home/user/Backup/Blanks/Calendars/Yearly Calendar.qmrf",
    "/home/user/Backup/Layouts/Other Projects/Calendars/Harvest 998P14_982055e.qmrf",
    "/home/user/Backup/Layouts/Other Projects/Calendars/Harbour P14_972024.qmrf",
    "/home/user/Backup/Layouts/Other Projects/Calendars/Meadow P14_972026.qmrf",
    "/home/user/Backup/Layouts/Other Projects/Calendars/Carnival P14_B1148E.qmrf",
    "/home/user/Backup/Layouts/Other Projects/Calendars/Orchard P14_B3419H.qmrf",
};

// Every calendar's grid, the blanks' as well as the templates', keeps a
// quarter inch from the page's edges, where many home printers print nothing.
TEST(CalendarGridMargin, EveryGridKeepsAQuarterInchFromTheEdges)
{
    constexpr double dpi = 144;
    for (const PaperCase& paper : papers) {
        const QMRFFile document = pageDocument(paper.width, paper.height);
        const QSize size(qRound(paper.width * dpi), qRound(paper.height * dpi));
        for (const QString& file : calendarFiles) {
            for (const QDate start : {QDate(2027, 7, 1), QDate(2027, 1, 1)}) {
                SCOPED_TRACE(file.section('/', -1).toStdString() + " " + paper.name + " "
                             + start.toString(Qt::ISODate).toStdString());
                const CalendarPageSetup setup{CalendarProject::forOpenedPath(file), start, unitedStates};
                ASSERT_NE(setup.project.kind, CalendarKind::none);
                QImage page = filledImage(size, Qt::white);
                {
                    QPainter painter(&page);
                    paintCalendarLayer(painter, QSizeF(size), document, 0, setup);
                }
                const QRect ink = boundsOf(page, [](QRgb p) { return qGray(p) < 250; });
                ASSERT_FALSE(ink.isEmpty()) << "no grid";
                const int quarter = int(dpi / 4) - 1; // a pixel of smoothing at the edge
                EXPECT_GE(ink.left(), quarter);
                EXPECT_GE(ink.top(), quarter);
                EXPECT_LE(ink.right(), size.width() - 1 - quarter);
                EXPECT_LE(ink.bottom(), size.height() - 1 - quarter);
            }
        }
    }
}

// A yearly calendar from July shows July to June of the next year under a
// label of both years, centred over its months; each month carries its year.
TEST(YearlyCalendarFromTheMonthChosen, TwelveMonthsUnderBothYearsCentredOverTheGrid)
{
    const QString dash = QString::fromUtf8("\u2013");
    for (const QString& file : {calendarFiles[1], calendarFiles[5], calendarFiles[6]}) {
        for (const PaperCase& paper : {papers[0], papers[3]}) {
            SCOPED_TRACE(file.section('/', -1).toStdString() + " " + paper.name);
            const QMRFFile document = pageDocument(paper.width, paper.height);
            const QSize size(qRound(paper.width * 72), qRound(paper.height * 72));
            const CalendarPageSetup setup{CalendarProject::forOpenedPath(file), QDate(2027, 7, 1), unitedStates};
            TextRecordingPage page(size);
            {
                QPainter painter(&page);
                paintCalendarLayer(painter, QSizeF(size), document, 0, setup);
            }
            QStringList titles;
            QList<QRectF> labels;
            // The weekday rows: as wide in every month, centred in each.
            QRectF weekdays;
            QRectF months;
            for (const DrawnText& text : page.texts()) {
                if (text.text == "2027" + dash + "2028") {
                    labels << text.box;
                    continue;
                }
                months |= text.box;
                if (text.text.contains(' '))
                    titles << text.text;
                else if (text.text.size() == 1 && !text.text.front().isDigit())
                    weekdays |= text.box;
            }
            QStringList expected;
            for (int i = 0; i < 12; ++i) {
                const QDate month = QDate(2027, 7, 1).addMonths(i);
                expected << unitedStates.standaloneMonthName(month.month()) + ' ' + QString::number(month.year());
            }
            EXPECT_EQ(titles, expected);
            ASSERT_FALSE(labels.isEmpty()) << "no label of both years";
            // Clear of the months, however long.
            for (const QRectF& label : labels)
                EXPECT_FALSE(label.intersects(months));
            if (setup.project.kind == CalendarKind::yearlyTemplate) {
                // Over a template: once, on its own line, centred over the months.
                ASSERT_EQ(labels.size(), 1);
                EXPECT_NEAR(labels[0].center().x(), weekdays.center().x(), 1.0);
            }
        }
    }
}

} // namespace
