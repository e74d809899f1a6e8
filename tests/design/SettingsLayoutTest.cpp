/*
 * Checks the building blocks of a settings page: section, group, row and navigation entry. Static
 * layout functions are fed plain numbers, and real widgets are laid out to measure where their
 * children landed. That second step goes through layOut(), which makes the layouts run, and then
 * placed(), which gives positions relative to the container's bounds; the order matters, since
 * positions are not settled before layOut(). The last test links three entries through one
 * handler, clicks them and compares painted pixels with the theme.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8SettingsGroup.h"
#include "design/components/M8SettingsNavItem.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/WrappedText.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::TypeScale;

class SettingsLayoutTest : public test::ThemeFixture
{
protected:
    // A fixed size keeps the layout from stretching or squeezing the widget, so expected offsets
    // are plain sums of these heights.
    static QWidget *block(int width, int height)
    {
        auto *widget = new QWidget;
        widget->setFixedSize(width, height);
        return widget;
    }
    // Where `widget` sits relative to the bounds of `in`.
    static QRect placed(QWidget *widget, OverhangContainer *in)
    {
        // mapTo() counts from the container's own corner; taking off the corner of its bounds
        // gives the offset the design numbers use.
        return QRect(widget->mapTo(in, QPoint(0, 0)) - in->bounds().topLeft().toPoint(),
                     widget->size());
    }
    // Lays `widget` out with bounds of `size`.
    static void layOut(OverhangContainer &widget, QSize size)
    {
        widget.resize(size);
        widget.show();
        // Layouts are activated by showing and by posted events, so both must have happened before
        // geometry is read.
        QApplication::processEvents();
    }
};

TEST_F(SettingsLayoutTest, TitlesFollowTheTypeScaleInMonospacedHeavy)
{
    // Sections ask for size 13 and groups for 12; md returns them unchanged, xs gives 11 and 10,
    // xl gives 16.5 and 15.
    const struct {
        TypeScale scale;
        double section;
        double group;
    } cases[] = {{TypeScale::xs, 11, 10}, {TypeScale::md, 13, 12}, {TypeScale::xl, 16.5, 15}};
    for (const auto &c : cases) {
        // The titles stay monospaced even when the type mode is sans, so both modes must give the
        // same result.
        for (const auto mode : {M8Theme::TypeMode::mono, M8Theme::TypeMode::sans}) {
            Theme::current().install(std::nullopt, M8Theme::Accent::amber, mode, c.scale);
            const M8Theme::FontChoice section =
                Theme::current().m8Typography().monoFontChoice(13, QFont::ExtraBold);
            EXPECT_EQ(section.size, c.section);
            EXPECT_EQ(section.design, M8Theme::FontDesign::monospaced);
            EXPECT_EQ(M8SettingsSection::titleFont(), [&] {
                QFont font = M8Theme::font(section);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
                return font;
            }());
            EXPECT_EQ(Theme::current().m8Typography().monoFontChoice(12, QFont::ExtraBold).size,
                      c.group);
        }
    }
}

TEST_F(SettingsLayoutTest, SectionHeaderSquareOnTheBaselineAndRuleUnderTheTitle)
{
    // The baseline sits at the larger of the ascent and the square's 10: with ascent 12 the square
    // starts at 12 - 10 = 2, with ascent 8 the title is pushed down to 10 and the square starts at
    // 0. The rule lies 9 below the descent (12 + 3 + 9 = 24) and spans the square, a gap of 10 and
    // the title (10 + 10 + 100 = 120).
    const struct {
        double titleWidth;
        double ascent;
        double descent;
        M8SettingsSection::HeaderLayout layout;
    } cases[] = {
        {100, 12, 3, {{0, 2, 10, 10}, {20, 12}, {0, 24, 120, 1}, {120, 25}}},
        {40, 8, 2, {{0, 0, 10, 10}, {20, 10}, {0, 21, 60, 1}, {60, 22}}}, // short glyphs
    };
    for (const auto &c : cases) {
        const auto layout = M8SettingsSection::headerLayout(c.titleWidth, c.ascent, c.descent);
        EXPECT_EQ(layout.square, c.layout.square);
        EXPECT_EQ(layout.titleOrigin, c.layout.titleOrigin);
        EXPECT_EQ(layout.rule, c.layout.rule);
        EXPECT_EQ(layout.size, c.layout.size);
    }

    M8SettingsSection section(QStringLiteral("Appearance"));
    QWidget *first = block(300, 20);
    QWidget *second = block(50, 30);
    section.addWidget(first);
    section.addWidget(second);
    layOut(section, {600, 300});
    const QRect header = placed(section.header(), &section);
    EXPECT_EQ(header.topLeft(), QPoint(0, 0));
    EXPECT_LT(header.width(), 300); // as wide as the title, not the section
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 in these sums; the gaps
    // are 14 under the header and 18 between the widgets.
    EXPECT_EQ(placed(first, &section).topLeft(), QPoint(0, header.bottom() + 1 + 14));
    EXPECT_EQ(placed(second, &section).topLeft(),
              QPoint(0, placed(first, &section).bottom() + 1 + 18));
    EXPECT_EQ(section.sizeHint().height(), header.height() + 14 + 20 + 18 + 30 + 32);
}

TEST_F(SettingsLayoutTest, GroupTitleRuleTakesTheRestOfTheLineAndTheNoteWraps)
{
    EXPECT_EQ(M8SettingsGroup::titleLayout(300, {100, 15}).title, QRectF(0, 0, 100, 15));
    // The rule starts 8 after the title and fills the line: 300 - 100 - 8 = 192. It is centred in
    // the 15 high line at (15 - 1) / 2 = 7.
    EXPECT_EQ(M8SettingsGroup::titleLayout(300, {100, 15}).rule, QRectF(108, 7, 192, 1));
    // A title wider than the line leaves a rule of width 0, not a negative one.
    EXPECT_EQ(M8SettingsGroup::titleLayout(100, {150, 15}).rule.width(), 0); // never wraps

    M8SettingsGroup bare(QStringLiteral("Keys"));
    QWidget *content = block(200, 20);
    bare.addWidget(content);
    layOut(bare, {400, 200});
    EXPECT_EQ(bare.noteText(), nullptr);
    EXPECT_EQ(placed(content, &bare).top(), placed(bare.titleLine(), &bare).bottom() + 1 + 12);
    EXPECT_EQ(placed(bare.titleLine(), &bare).width(), 400);
    // Screen readers read the title line as its text, not as a nameless picture.
    QAccessibleInterface *title = QAccessible::queryAccessibleInterface(bare.titleLine());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->role(), QAccessible::StaticText);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Keys"));

    const QString note = QStringLiteral("Keys you change here apply in every window. ").repeated(8);
    M8SettingsGroup noted(QStringLiteral("Keys"), note);
    QWidget *row = block(200, 20);
    noted.addWidget(row);
    layOut(noted, {800, 400});
    const QRect noteRect = placed(noted.noteText(), &noted);
    // With a note the content hangs below the note, not the title: 4 from title to note, then the
    // same 12 as without one.
    EXPECT_EQ(noteRect.top(), placed(noted.titleLine(), &noted).bottom() + 1 + 4);
    EXPECT_LE(noteRect.width(), 520);
    const double lineHeight = QFontMetricsF(noted.noteText()->style().font()).height();
    EXPECT_GE(noteRect.height(), 3 * lineHeight + 2 * 2); // wrapped, with the extra spacing
    EXPECT_EQ(placed(row, &noted).top(), noteRect.bottom() + 1 + 12);
}

TEST_F(SettingsLayoutTest, RowPutsTheTextLeadingAndTheControlTrailing)
{
    QWidget *control = block(60, 20);
    M8SettingsRow row(QStringLiteral("Accent <i>colour</i>"),
                      QStringLiteral("Colours the selection, the rings and the glows."), control);
    layOut(row, {700, 80});
    // QRect::right() is the last column inside, so 699 is the edge of a 700 wide row.
    EXPECT_EQ(placed(control, &row).right(), 699);
    EXPECT_EQ(placed(row.labelText(), &row).left(), 0);
    EXPECT_EQ(row.labelText()->textFormat(), Qt::AutoText);
    const QRect label = placed(row.labelText(), &row);
    const QRect description = placed(row.descriptionText(), &row);
    EXPECT_EQ(description.top(), label.bottom() + 1 + 3);
    EXPECT_LE(description.width(), 420);
    // Centred against each other.
    const int textMiddle = (label.top() + description.bottom()) / 2;
    EXPECT_NEAR(placed(control, &row).center().y(), textMiddle, 1);

    QWidget *tall = block(60, 60);
    M8SettingsRow plain(QStringLiteral("Sounds"), std::nullopt, tall);
    layOut(plain, {500, 60});
    EXPECT_EQ(plain.descriptionText(), nullptr);
    EXPECT_NEAR(placed(plain.labelText(), &plain).center().y(), placed(tall, &plain).center().y(),
                1);
}

TEST_F(SettingsLayoutTest, NavItemLayoutWithAndWithoutIcon)
{
    const QRectF bounds(0, 0, 200, 40);
    // The background is inset by 4 on both sides (200 - 8 = 192), and the bar stands on its left
    // edge, 4 short of the top and bottom (40 - 8 = 32).
    const auto plain = M8SettingsNavItem::layout(bounds, false, 16);
    EXPECT_EQ(plain.background, QRectF(4, 0, 192, 40));
    EXPECT_EQ(plain.icon, std::nullopt);
    EXPECT_EQ(plain.label.left(), 18); // 14 inside the background, 18 from the outer edge
    EXPECT_EQ(plain.label.center().y(), 20);
    EXPECT_EQ(plain.bar, QRectF(4, 4, 3, 32));
    const auto iconed = M8SettingsNavItem::layout(bounds, true, 16);
    // The icon takes the label's place at 18 and moves the label to 46: 18 for the icon and 10 for
    // the gap.
    EXPECT_EQ(iconed.icon, QRectF(18, 10, 18, 20));
    EXPECT_EQ(iconed.label.left(), 18 + 18 + 10);
    EXPECT_EQ(iconed.label.right(), 200 - 4 - 14);
}

TEST_F(SettingsLayoutTest, NavItemsSelectTheirTagAndEqualTagsLookAlike)
{
    QWidget list;
    auto *column = new QVBoxLayout(&list);
    auto *general = new M8SettingsNavItem(QStringLiteral("General"), QStringLiteral("gear"), 1, 1);
    auto *keys = new M8SettingsNavItem(QStringLiteral("Keys"), std::nullopt, 2, 1);
    // Shares tag 2 with `keys`, so a pick of either selects both.
    auto *twin = new M8SettingsNavItem(QStringLiteral("Keys again"), std::nullopt, 2, 1);
    for (auto *item : {general, keys, twin}) {
        column->addWidget(item);
        // An entry reports its tag and the owner hands it to all three, which is how `twin` lights
        // up and `general` stays dark after a click on `keys`.
        QObject::connect(item, &M8SettingsNavItem::selectionPicked, &list,
                         [=](const QVariant &tag) {
                             for (auto *each : {general, keys, twin})
                                 each->setSelection(tag);
                         });
    }
    list.resize(260, 200);
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(keys->bounds().width(),
              260 - column->contentsMargins().left() - column->contentsMargins().right());
    QSignalSpy picked(keys, &M8SettingsNavItem::selectionPicked);

    // The side margin is not part of the entry.
    QTest::mouseClick(keys, Qt::LeftButton, {},
                      (keys->bounds().topLeft() + QPointF(2, 10)).toPoint());
    EXPECT_EQ(picked.count(), 0);
    QTest::mouseClick(keys, Qt::LeftButton, {},
                      (keys->bounds().topRight() + QPointF(-10, 10)).toPoint());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0), QVariant(2));
    EXPECT_TRUE(keys->isSelected());
    EXPECT_TRUE(twin->isSelected());
    EXPECT_FALSE(general->isSelected());

    // Drawing without the window background keeps unpainted pixels transparent, which the checks
    // on `general` rely on.
    const auto shot = [](M8SettingsNavItem *item) {
        QImage image(item->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        item->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    for (auto *item : {keys, twin}) {
        const QImage image = shot(item);
        const QRectF box = item->bounds();
        const auto parts = M8SettingsNavItem::layout(box, false, 16);
        EXPECT_EQ(image.pixelColor(parts.bar.center().toPoint()).rgb(),
                  Theme::current().m8Accent().rgb());
        EXPECT_EQ(image.pixelColor(QPoint(int(box.right()) - 8, int(box.top()) + 3)).rgb(),
                  palette.bg2.rgb());
        // The shadow reaches above the bounds, into the overhang.
        const QMargins overhang = item->overhang();
        QImage around(item->size().grownBy(overhang), QImage::Format_ARGB32_Premultiplied);
        around.fill(Qt::transparent);
        {
            // The painter's origin moves to where the entry's corner lies in the enlarged image;
            // the block ends the painter before the image is read.
            QPainter painter(&around);
            painter.translate(overhang.left(), overhang.top());
            item->paintOverhang(painter);
        }
        EXPECT_GT(around
                      .pixelColor(QPoint(int(box.center().x()) + overhang.left(),
                                         int(box.top()) - 2 + overhang.top()))
                      .alpha(),
                  0);
    }
    // The same two spots as above, bar and background, must stay empty: x 5 lies within the bar's
    // 4 to 7.
    const QImage unselected = shot(general);
    const QRectF box = general->bounds();
    EXPECT_EQ(unselected.pixelColor(QPoint(int(box.left()) + 5, int(box.center().y()))).alpha(), 0);
    EXPECT_EQ(unselected.pixelColor(QPoint(int(box.right()) - 8, int(box.top()) + 3)).alpha(), 0);
}

} // namespace
} // namespace quillo
