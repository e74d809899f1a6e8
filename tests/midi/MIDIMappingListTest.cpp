#include "design/components/LineText.h"
#include "design/components/M8Label.h"
#include "design/components/WrappedText.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIViews.h"
#include "support/TestTree.h"

#include <QLayout>
#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Encoding = MIDIBinding::Encoding;
using Scale = MIDIBinding::Scale;

// Whether the option line captioned `caption` shows in the open row.
bool lineShown(const QWidget &list, const QString &caption)
{
    for (const M8Label *label : list.findChildren<M8Label *>()) {
        if (label->caption() == caption)
            return label->parentWidget()->isVisibleTo(&list);
    }
    return false;
}

TEST(MIDIMappingListTest, RowsNameTheirControlAndOfferScaleForEdgesAndTimes)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MIDIMappingStore store(defaults);
    const QString note = QStringLiteral("Moves with the knob; at the knob's end, turn back or "
                                        "zoom out.");
    struct Case {
        const char *id;
        Encoding encoding;
        Scale scale;
        const char *name;
        bool scaleShown, noteShown, takeoverShown, rangeShown;
    };
    const Case cases[] = {
        {"trim.start", Encoding::absolute, Scale::zoom, "Trim start", true, true, false, false},
        {"trim.start", Encoding::absolute, Scale::fixed, "Trim start", true, false, true, true},
        {"trim.start", Encoding::twosComplement, Scale::zoom, "Trim start", true, false, false,
         false},
        {"trim.fadeIn.time", Encoding::absolute, Scale::zoom, "Fade in", true, true, false, true},
        {"fx.1.in", Encoding::absolute, Scale::zoom, "FX 1 in", false, false, true, true},
        {"fx.1.in", Encoding::binaryOffset, Scale::zoom, "FX 1 in", false, false, false, true},
        {"custom.time", Encoding::absolute, Scale::zoom, "custom.time", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + rawValue(c.encoding).toStdString() + " " +
                     rawValue(c.scale).toStdString());
        MIDIBinding b;
        b.source = {0, MIDISource::Kind::cc, 20};
        b.controlID = QString::fromLatin1(c.id);
        b.encoding = c.encoding;
        b.scale = c.scale;
        store.setBindings({b});
        MIDIMappingList list(store, {}, {b.controlID});
        QStringList names;
        for (const LineText *line : list.findChildren<LineText *>())
            names.append(line->text());
        EXPECT_TRUE(names.contains(QString::fromLatin1(c.name))) << names.join(" | ").toStdString();
        EXPECT_EQ(lineShown(list, QStringLiteral("Scale")), c.scaleShown);
        EXPECT_EQ(lineShown(list, QStringLiteral("Takeover")), c.takeoverShown);
        EXPECT_EQ(lineShown(list, QStringLiteral("Range")), c.rangeShown);
        bool noteShown = false;
        for (const WrappedText *text : list.findChildren<WrappedText *>())
            noteShown = noteShown || (text->text() == note && text->isVisibleTo(&list));
        EXPECT_EQ(noteShown, c.noteShown);
    }
}

TEST(MIDIMappingListTest, TwoBindingsOfOneControlShowOneRow)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MIDIMappingStore store(defaults);
    const auto bind = [](const char *id, int number) {
        MIDIBinding binding;
        binding.source = {0, MIDISource::Kind::cc, static_cast<quint8>(number)};
        binding.controlID = QString::fromLatin1(id);
        return binding;
    };
    store.setBindings({bind("slice.gain", 1), bind("output.gain", 2), bind("slice.gain", 3)});
    auto list = std::make_unique<MIDIMappingList>(store, MIDIMappingActions{});
    // The empty line and one row for each control.
    EXPECT_EQ(list->layout()->count(), 3);
    store.setBindings({bind("output.gain", 2), bind("output.gain", 4)});
    EXPECT_EQ(list->layout()->count(), 2);
    list.reset(); // each row is deleted once
}

} // namespace
} // namespace quillo
