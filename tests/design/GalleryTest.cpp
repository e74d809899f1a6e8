// Every control and component laid out together, as screens place them: in plain box layouts
// (first at the layout's edge), a grid, overhang containers and at fixed sizes, in both palettes
// at text sizes MD and XL. Each must get at least the size it asks for and show its captions
// whole. The grabbed pictures are saved beside the test program, in gallery/.

#include "design/M8Control.h"
#include "design/ThemeFixture.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Badge.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8DisclosureRow.h"
#include "design/components/M8Dot.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8Fader.h"
#include "design/components/M8FlowTabs.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8KeyButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobCluster.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8LEDButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Label.h"
#include "design/components/M8LevelDot.h"
#include "design/components/M8LevelMeter.h"
#include "design/components/M8Mark.h"
#include "design/components/M8MetaBlock.h"
#include "design/components/M8ModuleCard.h"
#include "design/components/M8ModuleRack.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8SettingsGroup.h"
#include "design/components/M8SettingsNavItem.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/M8Slider.h"
#include "design/components/M8SplitDropdownButton.h"
#include "design/components/M8SplitHandle.h"
#include "design/components/M8StatRow.h"
#include "design/components/M8StatusBadge.h"
#include "design/components/M8SwatchPicker.h"
#include "design/components/M8TabBar.h"
#include "design/components/M8TextField.h"
#include "design/components/M8TitleBar.h"
#include "design/components/M8Toggle.h"
#include "design/components/M8WizardStepper.h"
#include "design/components/OverhangContainer.h"
#include "design/components/SDCardIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quillo {
namespace {

// A paint device that keeps the text drawn on it and draws nothing.
class TextRecorder : public QPaintDevice
{
public:
    // Takes the widget's logical size. No buffer is allocated, so the size only feeds the answers
    // of metric().
    explicit TextRecorder(QSize size) : m_size(size) {}

    // QPainter asks the device for its engine when painting begins. It gets the same one each
    // time, so texts from several paintings would add up in one list; a fresh recorder starts an
    // empty one.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    // The reference points into the engine and dies with the recorder, so a caller that outlives
    // the recorder must copy the list.
    const QStringList &texts() const { return m_engine.texts; }

protected:
    // Describes a device of 96 dots per inch with one device pixel per logical pixel, which lets
    // widgets lay out their text in plain widget coordinates.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // 96 pixels are 25.4 mm, so 960 pixels are 254 mm. Multiplying before dividing keeps
            // the integer result close: 480 wide gives 121920 / 960 = 127 mm.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            // A 32-bit depth has more colours than an int can count, so the largest int stands in
            // for the number.
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Logical and physical resolution are equal and must agree with the millimetre sizes
            // above, which are worked out from the same 96.
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as the ratio multiplied by devicePixelRatioFScale(), so the
            // bare scale means exactly 1.0, the same as the whole-number ratio above. The two must
            // be changed together.
            return int(devicePixelRatioFScale());
        }
        // Any metric without a case above answers 0.
        return 0;
    }

private:
    // Receives the painter's calls and drops them all but text. Overriding the drawing calls with
    // empty bodies keeps the base class from handling them in its own way, such as turning text
    // into paths.
    class Engine : public QPaintEngine
    {
    public:
        // Claiming every feature tells QPainter that it need not emulate anything for this engine,
        // so calls arrive in their direct form.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        using QPaintEngine::drawPolygon;
        // QPainter gives up on the device when this returns false, and then no text would be
        // recorded.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Pen, font, clip and transform changes are ignored. The record therefore tells which text
        // was drawn, not where, how or whether a clip covered it.
        void updateState(const QPaintEngineState &) override {}
        // Text that a widget has already painted into a pixmap arrives here as an image and leaves
        // no entry in the list.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        // The integer overload, kept visible by the using line, converts its points and calls this
        // one by default, so both kinds of polygon end here.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        // One drawText() call may arrive as several items, for instance one for each line or font
        // run. A caption can thus be spread over several entries, and a reader should search the
        // entries rather than compare whole captions.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

        QStringList texts;
    };

    QSize m_size;
    // Mutable because paintEngine() is const yet must hand out a pointer through which the painter
    // changes the engine.
    mutable Engine m_engine;
};

// The text `widget` and its children paint.
QStringList paintedTexts(QWidget &widget)
{
    // The device is as large as the widget, so the whole widget falls within it.
    TextRecorder recorder(widget.size());
    // The empty region means the whole widget. DrawChildren makes the call go down the tree, so a
    // container's list also holds the captions of the controls inside it; the window background
    // flag is left out because it adds no text.
    widget.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.texts();
}

// One placed control and how it was placed.
struct Placed {
    // Shown in the failure trace, so it says where the control was placed as well as what it is.
    QString name;
    // Borrowed: the record never deletes the widget, so it may be used only while the gallery
    // lives.
    QWidget *widget = nullptr;
    // Empty when the control was added without a fixed size. A dimension of -1 is free: QSize(220,
    // -1) fixes the width at 220 and leaves the height to the layout.
    std::optional<QSize> fixedSize;
};

// The gallery window: sections of rows as screens build them.
class Gallery : public QWidget
{
public:
    // Builds all sections at once and fills m_placed and m_panel on the way. The theme must be
    // installed before this runs, since the ground colour is read from it here and not refreshed
    // by this class.
    Gallery()
    {
        // The window ground, as screens have it.
        setAutoFillBackground(true);
        QPalette ground = palette();
        ground.setColor(QPalette::Window, Theme::current().m8Palette().bg0);
        setPalette(ground);
        auto *page = new QVBoxLayout(this);
        page->setSpacing(20);
        // The section layouts come back without a parent. Adding them to the page layout hands
        // them over and makes the gallery the parent of the widgets they hold.
        page->addLayout(buttonRow());
        page->addWidget(containerRow());
        page->addLayout(formGrid());
        page->addLayout(fixedRow());
        auto *columns = new QHBoxLayout;
        columns->setSpacing(24);
        columns->addLayout(statusColumn(), 0);
        columns->addLayout(panelColumn(), 0);
        columns->addLayout(settingsColumn(), 0);
        // The columns have stretch 0, so spare width goes to this empty stretch instead of
        // widening them past what they ask for.
        columns->addStretch(1);
        page->addLayout(columns);
        page->addLayout(instrumentRow());
        page->addWidget(add(QStringLiteral("title bar"), new M8TitleBar));
    }

    // In the order the add() calls ran, so a container may come after its contents: the container
    // row is recorded after the controls in it.
    const QList<Placed> &placed() const { return m_placed; }
    // Set by panelColumn() during construction, so it is not null once the gallery exists.
    M8LCDPanel *panel() const { return m_panel; }

private:
    // Returns the concrete type, so a call can both record a control and go on to configure or
    // place it. The fixed size is only noted for the test; the caller has to set it on the widget
    // too, and the two values must match.
    template <typename W>
    W *add(const QString &name, W *widget, std::optional<QSize> fixedSize = std::nullopt)
    {
        m_placed.append({name, widget, fixedSize});
        return widget;
    }

    // Buttons in a plain row: the first sits at the layout's edge, its glow wider than the
    // layout's margin.
    QHBoxLayout *buttonRow()
    {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(add(QStringLiteral("primary first in a plain row"),
                           new M8PrimaryButton(QStringLiteral("Start backup"),
                                               QStringLiteral("arrow.clockwise"))));
        row->addWidget(add(QStringLiteral("primary second in a plain row"),
                           new M8PrimaryButton(QStringLiteral("Start backup"),
                                               QStringLiteral("arrow.clockwise"))));
        row->addWidget(add(QStringLiteral("ghost"),
                           new M8GhostButton(QStringLiteral("Restore"), QStringLiteral("folder"))));
        row->addWidget(add(QStringLiteral("danger"),
                           new M8DangerButton(QStringLiteral("Delete"), QStringLiteral("trash"),
                                              M8ButtonSize::sm)));
        row->addWidget(add(QStringLiteral("accent"), new M8AccentButton(QStringLiteral("Apply"))));
        row->addWidget(add(QStringLiteral("icon"), new M8IconButton(QStringLiteral("gearshape"),
                                                                    QStringLiteral("Settings"))));
        row->addWidget(add(QStringLiteral("key"), new M8KeyButton(QStringLiteral("SHIFT"))));
        row->addWidget(add(QStringLiteral("LED button"), new M8LEDButton(QStringLiteral("REC"))));
        auto *toggle = add(QStringLiteral("LED toggle"), new M8LEDToggle(QStringLiteral("MUTE")));
        toggle->setOn(true);
        row->addWidget(toggle);
        row->addWidget(add(QStringLiteral("toggle"), new M8Toggle));
        // Takes up the spare width, so the buttons are not stretched and their own size hints are
        // what the row shows.
        row->addStretch(1);
        return row;
    }

    // An overhang container's row, its first control at the container's edge.
    OverhangContainer *containerRow()
    {
        auto *container = new OverhangContainer;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(add(QStringLiteral("primary first in a container"),
                           new M8PrimaryButton(QStringLiteral("Start backup"),
                                               QStringLiteral("arrow.clockwise"))));
        auto *segmented = add(QStringLiteral("segmented"), new M8Segmented);
        segmented->setOptions({{1, QStringLiteral("Full"), {}, false},
                               {2, QStringLiteral("Songs"), {}, false},
                               {3, QStringLiteral("Samples"), {}, false}});
        segmented->setSelection(2);
        row->addWidget(segmented);
        auto *flow = add(QStringLiteral("flow tabs"), new M8FlowTabs);
        flow->setOptions({{1, QStringLiteral("Card"), {}, false},
                          {2, QStringLiteral("Version"), {}, false},
                          {3, QStringLiteral("Restore"), {}, false}});
        flow->setSelection(1);
        row->addWidget(flow);
        row->addWidget(add(QStringLiteral("swatch picker"), new M8SwatchPicker));
        row->addWidget(add(QStringLiteral("split dropdown button"),
                           new M8SplitDropdownButton(QStringLiteral("Export"))));
        row->addStretch(1);
        // The row is filled first and handed over here. The container is then recorded like any
        // control, so its own size is checked besides those of its contents.
        container->setBoundsLayout(row);
        return add(QStringLiteral("container row"), container);
    }

    // Labels and fields in a grid.
    QGridLayout *formGrid()
    {
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(8);
        grid->addWidget(add(QStringLiteral("label"), new M8Label(QStringLiteral("Card name"))), 0,
                        0);
        grid->addWidget(add(QStringLiteral("text field in a grid"),
                            new M8TextField(std::nullopt, QStringLiteral("M8 card"))),
                        0, 1);
        grid->addWidget(
            add(QStringLiteral("prefixed label"), new M8Label(QStringLiteral("Search"), true)), 1,
            0);
        grid->addWidget(add(QStringLiteral("search field in a grid"),
                            new M8SearchField(QStringLiteral("Find songs"))),
                        1, 1);
        grid->addWidget(
            add(QStringLiteral("dropdown"), new M8Dropdown({{1, QStringLiteral("Every day")},
                                                            {2, QStringLiteral("Every week")}},
                                                           1, QStringLiteral("Schedule"))),
            0, 2);
        grid->addWidget(add(QStringLiteral("dropdown button"),
                            new M8DropdownButton(QStringLiteral("All versions"))),
                        1, 2);
        auto *stepper = add(QStringLiteral("number stepper"), new M8NumberStepper);
        stepper->setRange(1, 16);
        stepper->setValue(4);
        grid->addWidget(stepper, 0, 3);
        auto *slider = add(QStringLiteral("slider"), new M8Slider);
        slider->setValue(0.4);
        grid->addWidget(slider, 1, 3);
        // Column 4 holds nothing. Being the only column with a stretch factor, it takes the spare
        // width and leaves columns 0 to 3 near their hints.
        grid->setColumnStretch(4, 1);
        return grid;
    }

    // Fixed sizes, as screens set them.
    QHBoxLayout *fixedRow()
    {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto *field = add(QStringLiteral("text field at a fixed width"),
                          new M8TextField(QStringLiteral("Name"), QStringLiteral("Backup name")),
                          QSize(220, -1));
        // Must equal the width noted in add() above, because the test compares the real width with
        // that note exactly.
        field->setFixedWidth(220);
        row->addWidget(field);
        auto *search = add(QStringLiteral("search field at a fixed width"),
                           new M8SearchField(QStringLiteral("Filter")), QSize(180, -1));
        search->setFixedWidth(180);
        row->addWidget(search);
        auto *progress = add(QStringLiteral("progress bar at a fixed width"),
                             new M8ProgressBar(0.62), QSize(240, -1));
        progress->setFixedWidth(240);
        row->addWidget(progress);
        row->addWidget(add(QStringLiteral("cell bar"), new M8CellBar(0.7, 12)));
        row->addStretch(1);
        return row;
    }

    // Status pieces in a plain column.
    QVBoxLayout *statusColumn()
    {
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        auto *stats = new QWidget;
        auto *statRows = new QVBoxLayout(stats);
        // This layout sits on a widget of its own and would otherwise take the style's default
        // margins, adding space inside the card.
        statRows->setContentsMargins(0, 0, 0, 0);
        statRows->setSpacing(4);
        // Recorded although it lies inside the card: the card has to pass on enough room for its
        // contents, which a check of the card alone would not show.
        statRows->addWidget(add(QStringLiteral("stat row in a card"),
                                new M8StatRow(QStringLiteral("Songs"), QStringLiteral("128"))));
        statRows->addWidget(add(QStringLiteral("second stat row in a card"),
                                new M8StatRow(QStringLiteral("Samples"), QStringLiteral("2 114"))));
        auto *card = add(QStringLiteral("select card"), new M8SelectCard(stats));
        card->setSelected(true);
        // With an alignment the card gets the width it hints at instead of the full column width.
        // Filling the column would let a wider neighbour hide a hint that is too small.
        column->addWidget(card, 0, Qt::AlignLeft);
        column->addWidget(add(QStringLiteral("stat row"),
                              new M8StatRow(QStringLiteral("Free"), QStringLiteral("3.1 GB"))),
                          0, Qt::AlignLeft);
        auto *badges = new QHBoxLayout;
        badges->addWidget(
            add(QStringLiteral("badge"), new M8Badge(QStringLiteral("3 changes"), M8Tone::warn)));
        badges->addWidget(
            add(QStringLiteral("status badge"), new M8StatusBadge(M8DeviceStatus::pending)));
        badges->addWidget(add(QStringLiteral("dot"), new M8Dot(QColor(0x4c, 0xd9, 0x64), 8)));
        badges->addWidget(add(QStringLiteral("level dot"), new M8LevelDot));
        badges->addWidget(add(QStringLiteral("mark"), new M8Mark(24)));
        badges->addWidget(
            add(QStringLiteral("SD card"), new SDCardIcon(true, 1.0, SDCardIcon::Signal::changes)));
        badges->addStretch(1);
        column->addLayout(badges);
        column->addWidget(add(QStringLiteral("disclosure row"),
                              new M8DisclosureRow(QStringLiteral("Older versions"), 12)));
        auto *wizard = add(QStringLiteral("wizard stepper"), new M8WizardStepper);
        wizard->setSteps(
            {{QStringLiteral("card"), QStringLiteral("Card"), QStringLiteral("1")},
             {QStringLiteral("version"), QStringLiteral("Version"), QStringLiteral("2")},
             {QStringLiteral("restore"), QStringLiteral("Restore"), QStringLiteral("3")}});
        wizard->setCurrent(1);
        column->addWidget(wizard, 0, Qt::AlignLeft);
        column->addStretch(1);
        return column;
    }

    // The LCD panel with a wrapping prompt and a meta block, at a width where XL wraps.
    QVBoxLayout *panelColumn()
    {
        auto *column = new QVBoxLayout;
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(
            add(QStringLiteral("prompt"),
                new M8Prompt(QStringLiteral("Insert the card and press START BACKUP to begin."))));
        stack->addWidget(add(QStringLiteral("meta block"),
                             new M8MetaBlock(QStringLiteral("Last backup"),
                                             QStringLiteral("Today, 14:02 — 3 changes"))));
        m_panel = add(QStringLiteral("LCD panel"), new M8LCDPanel);
        // The test's numbers 18 and 36 (padding on two sides) come from this value, so they have
        // to change with it.
        m_panel->setPadding(18);
        m_panel->setContent(content);
        // Leaves 360 - 36 = 324 for the content. This width is not passed to add(), so the test
        // holds the panel to its size hints rather than to an exact width.
        m_panel->setFixedWidth(360);
        column->addWidget(m_panel);
        auto *controlPanel = add(QStringLiteral("LCD panel holding a control"), new M8LCDPanel);
        controlPanel->setPadding(12);
        // The field is recorded too, so the test sees whether the panel gives a framed control its
        // full size.
        controlPanel->setContent(
            add(QStringLiteral("text field in a panel"), new M8TextField(QStringLiteral("Name"))));
        controlPanel->setFixedWidth(360);
        column->addWidget(controlPanel);
        column->addStretch(1);
        return column;
    }

    // Navigation items above a nest of section, group and row. Each layer is recorded, so a size
    // lost on the way from the row up to the column shows at the layer that lost it.
    QVBoxLayout *settingsColumn()
    {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(
            add(QStringLiteral("navigation item"),
                new M8SettingsNavItem(QStringLiteral("General"), QStringLiteral("gear"), 1, 1)));
        column->addWidget(add(QStringLiteral("second navigation item"),
                              new M8SettingsNavItem(QStringLiteral("Keys"), std::nullopt, 2, 1)));
        auto *section = add(QStringLiteral("settings section"),
                            new M8SettingsSection(QStringLiteral("Appearance")));
        auto *group = add(QStringLiteral("settings group"),
                          new M8SettingsGroup(QStringLiteral("Theme"),
                                              QStringLiteral("Applies to every window.")));
        // The toggle inside the row is not recorded by itself; its painted text, if any, is
        // checked as part of the row.
        group->addWidget(
            add(QStringLiteral("settings row"),
                new M8SettingsRow(QStringLiteral("Reduce motion"),
                                  QStringLiteral("Stops pulses and sweeps."), new M8Toggle)));
        section->addWidget(group);
        column->addWidget(section);
        column->addStretch(1);
        return column;
    }

    // Knobs, a fader, a meter and a rack of modules.
    QHBoxLayout *instrumentRow()
    {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto *cluster =
            add(QStringLiteral("knob cluster"), new M8KnobCluster(QStringLiteral("Filter")));
        for (const QString &label : {QStringLiteral("Cutoff"), QStringLiteral("Res")}) {
            // The label becomes part of the name, giving "knob Cutoff" and "knob Res", so a
            // failure tells the two apart.
            auto *knob = add(QStringLiteral("knob ") + label, new M8Knob);
            knob->setLabel(label);
            knob->setValue(0.5);
            cluster->addWidget(knob);
        }
        // Top alignment gives each piece its own height. Without it the row would stretch the
        // shorter ones to the tallest, and the height check would prove less.
        row->addWidget(cluster, 0, Qt::AlignTop);
        auto *fader = add(QStringLiteral("fader"), new M8Fader);
        fader->setLabel(QStringLiteral("Gain"));
        fader->setValue(0.7);
        row->addWidget(fader, 0, Qt::AlignTop);
        auto *meter = add(QStringLiteral("level meter"), new M8LevelMeter);
        meter->setChannels({{-6, -14}, {-9, -18}});
        meter->setLoudness(M8LevelMeter::Loudness{-16, -14});
        row->addWidget(meter, 0, Qt::AlignTop);
        auto *rack = add(QStringLiteral("module rack"), new M8ModuleRack);
        QList<QWidget *> modules;
        for (const QString &title : {QStringLiteral("EQ"), QStringLiteral("Comp")})
            modules << add(QStringLiteral("module card ") + title, new M8ModuleCard(title));
        // The cards are collected first and handed over in one call, in the order of the titles.
        rack->setModules(modules);
        row->addWidget(rack, 0, Qt::AlignTop);
        row->addWidget(add(QStringLiteral("split handle"), new M8SplitHandle), 0, Qt::AlignTop);
        row->addWidget(add(QStringLiteral("tab bar"), new M8TabBar(MainTab::restore)), 0,
                       Qt::AlignTop);
        row->addStretch(1);
        return row;
    }

    QList<Placed> m_placed;
    // Also present in m_placed; kept apart because the test makes further checks on this one
    // panel.
    M8LCDPanel *m_panel = nullptr;
};

// One combination of palette and text size. The name ends up in both the test's name and the
// picture's file name, so it must be unique and made of letters, digits and underscores, as
// GoogleTest requires.
struct GalleryCase {
    const char *name;
    M8Theme::ColorScheme scheme;
    M8Theme::TypeScale scale;
};

// GoogleTest calls this for each case and appends the result to the test name, so a failure reads
// ".../dark_md" rather than ".../0".
std::string caseName(const ::testing::TestParamInfo<GalleryCase> &param)
{
    return param.param.name;
}

// Joins the theme fixture with GoogleTest's parameter interface, which supplies GetParam() to the
// test body.
class GalleryTest : public test::ThemeFixture, public ::testing::WithParamInterface<GalleryCase>
{
};

// Builds the gallery under one theme, lets the layouts settle, checks each recorded control, then
// the LCD panel's geometry, and saves the picture last. Failed EXPECT checks do not stop it, so
// the picture is still written for them; a failed ASSERT ends the case before that.
TEST_P(GalleryTest, EveryControlGetsItsSizeAndShowsItsCaptionsWhole)
{
    const GalleryCase &c = GetParam();
    // Has to come before the gallery is made, since its constructor reads the palette. Accent and
    // type mode are the same in all cases; only scheme and scale vary.
    Theme::current().install(c.scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono, c.scale);
    Gallery gallery;
    gallery.show();
    // Lets pending show, polish and layout events run, so that the size hint read next reflects
    // the installed fonts.
    QCoreApplication::processEvents();
    // All it asks for (adjustSize() would stop at a part of the screen).
    gallery.resize(gallery.sizeHint());
    // The resize may post further layout requests in nested widgets. Measuring before they are
    // handled could read sizes from the earlier pass.
    QCoreApplication::processEvents();

    for (const Placed &placed : gallery.placed()) {
        SCOPED_TRACE(placed.name.toStdString());
        QWidget *widget = placed.widget;
        ASSERT_TRUE(widget->isVisible());
        const QSize size = widget->size();
        // The larger of the two hints in each dimension: a hint of 80 x 24 and a minimum of 90 x
        // 20 give 90 x 24.
        const QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint());
        // Three rules for the width. A noted fixed width must be met exactly, even if the control
        // hints at more. Otherwise the full hint is the floor, except for a control whose height
        // depends on its width: it may wrap, so only its minimum width is required.
        if (placed.fixedSize && placed.fixedSize->width() >= 0)
            EXPECT_EQ(size.width(), placed.fixedSize->width());
        else if (!widget->hasHeightForWidth())
            EXPECT_GE(size.width(), hint.width());
        else
            EXPECT_GE(size.width(), widget->minimumSizeHint().width());
        // For a wrapping control the needed height is asked for at the width it really got. The
        // plain size hint assumes some other width and could demand too little or too much.
        if (widget->hasHeightForWidth())
            EXPECT_GE(size.height(), widget->heightForWidth(size.width()));
        else
            EXPECT_GE(size.height(), hint.height());

        // U+2026 is the ellipsis that Qt puts in when it shortens text, so finding it means a
        // caption was cut. The gallery's own captions must therefore not contain that character.
        for (const QString &text : paintedTexts(*widget))
            EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
    }

    // The LCD panel's content sits exactly at its padding, as tall as it needs.
    M8LCDPanel *panel = gallery.panel();
    QWidget *content = panel->content();
    // The position is relative to the content's parent, so the padding shows up directly as the
    // offset (18, 18).
    EXPECT_EQ(content->geometry().topLeft(), QPoint(18, 18));
    EXPECT_EQ(content->width(), panel->width() - 36);
    // Text in the prompt may wrap at 324 pixels, so the height is checked for the width in use.
    // heightForWidth() is -1 for content whose height does not depend on width, and the check then
    // holds at once.
    EXPECT_GE(content->height(), content->heightForWidth(content->width()));
    // At least, not exactly: the panel may be taller than its content and padding, but never
    // shorter.
    EXPECT_GE(panel->height(), content->height() + 36);

    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    // Creates missing parent folders as well and succeeds if the folder is already there. A
    // failure shows up below, because save() cannot write into a missing folder.
    QDir().mkpath(folder);
    // The case name keeps the pictures apart, for example dark_md.png and light_xl.png. A later
    // run replaces the picture of the same case.
    const QString file = folder + QStringLiteral("/%1.png").arg(QLatin1String(c.name));
    // Renders the gallery at its present size, which is why this comes after the resize. The image
    // format follows from the .png suffix.
    EXPECT_TRUE(gallery.grab().toImage().save(file)) << file.toStdString();
}

// Both schemes at both text sizes make four runs of the test. A new entry needs a name of its own,
// or its picture would overwrite another's.
INSTANTIATE_TEST_SUITE_P(
    Palettes, GalleryTest,
    ::testing::Values(GalleryCase{"dark_md", M8Theme::ColorScheme::dark, M8Theme::TypeScale::md},
                      GalleryCase{"dark_xl", M8Theme::ColorScheme::dark, M8Theme::TypeScale::xl},
                      GalleryCase{"light_md", M8Theme::ColorScheme::light, M8Theme::TypeScale::md},
                      GalleryCase{"light_xl", M8Theme::ColorScheme::light, M8Theme::TypeScale::xl}),
    caseName);

} // namespace
} // namespace quillo
