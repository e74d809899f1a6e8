/*
 * Checks the MIDI binding values and the store that keeps them. The first half covers single
 * values: how sources, options and ranges pass through JSON, how relative controller bytes become
 * steps, and which controls turn by zoom. The second half runs MIDIMappingStore on an ini file in
 * a test directory and often opens a second store on the same settings to see what was really
 * saved. Reading is strict about a binding's source and control but forgiving about its options,
 * and the store signals and saves just when something changes.
 */
#include "midi/MIDIBinding.h"

#include "midi/MIDIMappingStore.h"
#include "support/LogCapture.h"
#include "support/TestTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo {
namespace {

using Encoding = MIDIBinding::Encoding;

// Text that does not parse gives an empty object, so a typo in a test string looks like missing
// keys, not like a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(MIDIBindingTest, SourcesReadWriteAndLabel)
{
    // Channels count from 0 in the value and from 1 in the label: 0 is CH 1 and 15 is CH 16.
    const MIDISource cc{0, MIDISource::Kind::cc, 74};
    const MIDISource note{9, MIDISource::Kind::note, 36};
    EXPECT_EQ(cc.label(), "CC 74 · CH 1");
    EXPECT_EQ(note.label(), "NOTE 36 · CH 10");
    EXPECT_EQ((MIDISource{15, MIDISource::Kind::note, 127}).label(), "NOTE 127 · CH 16");
    // The stored shape is fixed: the kind is an object with one key, which names the kind, and the
    // number sits below it as "_0".
    EXPECT_EQ(QJsonDocument(cc.toJson()).toJson(QJsonDocument::Compact),
              R"({"channel":0,"kind":{"cc":{"_0":74}}})");
    for (const MIDISource &source : {cc, note})
        EXPECT_EQ(MIDISource::fromJson(source.toJson()), source);
    EXPECT_NE(cc, (MIDISource{0, MIDISource::Kind::note, 74}));
    // A controller and a note with the same channel and number are different sources, so the kind
    // goes into the hash as well.
    EXPECT_NE(qHash(cc), qHash(MIDISource{0, MIDISource::Kind::note, 74}));

    // The kind needs exactly one key, so both two keys and none are refused with the same message.
    for (const char *bad : {R"({"channel":0,"kind":{"cc":{"_0":1},"note":{"_0":1}}})",
                            R"({"channel":0,"kind":{}})"}) {
        try {
            // Reaching the line after this call means nothing was thrown, which is the failure.
            MIDISource::fromJson(json(bad));
            ADD_FAILURE() << bad;
        } catch (const MIDIDecodingError &error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // In order: no channel, a channel too large for a byte, a kind without its number, and a
    // channel given as text.
    for (const char *bad :
         {R"({"kind":{"cc":{"_0":1}}})", R"({"channel":256,"kind":{"cc":{"_0":1}}})",
          R"({"channel":0,"kind":{"cc":{}}})", R"({"channel":"0","kind":{"cc":{"_0":1}}})"})
        EXPECT_THROW(MIDISource::fromJson(json(bad)), MIDIDecodingError) << bad;
}

TEST(MIDIBindingTest, OptionsReadForgivinglyAndRangesAreSanitised)
{
    // The two required parts, left without braces so that each case can append its options before
    // the object is closed.
    const char *source = R"("source":{"channel":0,"kind":{"cc":{"_0":20}}},"controlID":"x")";
    struct Case {
        QString extra;
        MIDIBinding expected;
    };
    MIDIBinding plain;
    plain.source = {0, MIDISource::Kind::cc, 20};
    plain.controlID = QStringLiteral("x");
    // Starts from a copy of the plain binding, so a case names just the options it expects to
    // differ.
    const auto with = [&](auto change) {
        MIDIBinding b = plain;
        change(b);
        return b;
    };
    // An option with an unknown name, a wrong type or null keeps its default and does not spoil
    // the binding. Ranges are kept inside 0 to 1 with the ends at least 0.01 apart: 0.5 to 0.2
    // becomes 0.5 to 0.51, -1 to 0 becomes 0 to 0.01, and a low end of 1.2 becomes 0.99.
    const Case cases[] = {
        {"", plain},
        {R"(,"encoding":"sideways","invert":"yes","rangeHigh":null)", plain},
        {R"(,"encoding":"binaryOffset","takeover":"jump","toggleMode":"momentary","scale":"fixed")",
         with([](MIDIBinding &b) {
             b.encoding = Encoding::binaryOffset;
             b.takeover = MIDIBinding::Takeover::jump;
             b.toggleMode = MIDIBinding::ToggleMode::momentary;
             b.scale = MIDIBinding::Scale::fixed;
         })},
        {R"(,"rangeLow":0.5,"rangeHigh":0.2)", with([](MIDIBinding &b) {
             b.rangeLow = 0.5;
             b.rangeHigh = 0.51;
         })},
        {R"(,"rangeLow":-1,"rangeHigh":0)", with([](MIDIBinding &b) { b.rangeHigh = 0.01; })},
        {R"(,"rangeLow":1.2)", with([](MIDIBinding &b) { b.rangeLow = 0.99; })},
    };
    for (const Case &c : cases) {
        const QByteArray text = "{" + QByteArray(source) + c.extra.toUtf8() + "}";
        SCOPED_TRACE(text.toStdString());
        const MIDIBinding read = MIDIBinding::fromJson(json(text.constData()));
        EXPECT_EQ(read, c.expected);
        EXPECT_NEAR(read.rangeHigh, c.expected.rangeHigh, 1e-12);
        // Written back, every key is there and reads the same.
        EXPECT_EQ(read.toJson().keys().size(), 9);
        // Reading what was written must change nothing, so an already corrected range is not moved
        // again.
        EXPECT_EQ(MIDIBinding::fromJson(read.toJson()), read);
    }
    // The control id is no option: without it the whole binding is refused.
    EXPECT_THROW(MIDIBinding::fromJson(json(R"({"source":{"channel":0,"kind":{"cc":{"_0":20}}}})")),
                 MIDIDecodingError);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A low end that is not a number cannot be clamped, so the full range is used and the valid
    // high end of 0.5 is dropped too.
    EXPECT_EQ(MIDIBinding::sanitizedRange(nan, 0.5), std::pair(0.0, 1.0));
    // The low end gives way here, since the high end is already at its limit.
    EXPECT_EQ(MIDIBinding::sanitizedRange(0.995, 1), std::pair(0.99, 1.0));

    // Missing knob defaults are no error, in contrast to a binding's source and control.
    EXPECT_EQ(MIDIKnobDefaults::fromJson(json("{}")), MIDIKnobDefaults{});
    MIDIKnobDefaults defaults{Encoding::twosComplement, true, MIDIBinding::Scale::fixed,
                              MIDIBinding::Takeover::jump};
    EXPECT_EQ(MIDIKnobDefaults::fromJson(defaults.toJson()), defaults);
}

TEST(MIDIBindingTest, RelativeEncodingsDecodeSteps)
{
    struct Case {
        Encoding encoding;
        int byte;
        std::optional<int> step;
    };
    // The byte counts as 7 bits. Two's complement reads 64 and above as negative: 127 - 128 = -1
    // and 64 - 128 = -64, and 0x81 loses its top bit and gives 1. Binary offset subtracts 64, so
    // 63 is -1. Sign magnitude takes bit 6 as the sign: 65 is 64 + 1 and gives -1, while 64 alone
    // gives 0. An absolute knob sends positions, so it has no step.
    const Case cases[] = {
        {Encoding::absolute, 5, std::nullopt}, {Encoding::twosComplement, 1, 1},
        {Encoding::twosComplement, 127, -1},   {Encoding::twosComplement, 64, -64},
        {Encoding::twosComplement, 0x81, 1},   {Encoding::binaryOffset, 64, 0},
        {Encoding::binaryOffset, 65, 1},       {Encoding::binaryOffset, 63, -1},
        {Encoding::signMagnitude, 65, -1},     {Encoding::signMagnitude, 64, 0},
        {Encoding::signMagnitude, 3, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIDIBinding::delta(c.encoding, quint8(c.byte)), c.step)
            << rawValue(c.encoding).toStdString() << " " << c.byte;
}

TEST(MIDIBindingTest, TurnsByZoomOnlyForAbsoluteZoomedEdgesAndTimes)
{
    struct Case {
        const char *id;
        Encoding encoding;
        MIDIBinding::Scale scale;
        bool turns;
    };
    using S = MIDIBinding::Scale;
    // All three conditions must hold: an absolute encoding, the zoom scale, and an edge or time
    // control that the catalogue knows. "custom.time" shows that an id ending in "time" is not
    // enough.
    const Case cases[] = {
        {"trim.start", Encoding::absolute, S::zoom, true},
        {"slice.fadeOut.time", Encoding::absolute, S::zoom, true},
        {"trim.start", Encoding::absolute, S::fixed, false},
        {"trim.start", Encoding::twosComplement, S::zoom, false},
        {"output.compRatio", Encoding::absolute, S::zoom, false},
        {"trim.fadeIn.curve", Encoding::absolute, S::zoom, false},
        {"custom.time", Encoding::absolute, S::zoom, false}, // unknown to the catalogue
        {"action.editor.undo", Encoding::absolute, S::zoom, false},
    };
    for (const Case &c : cases) {
        MIDIBinding b;
        b.controlID = QString::fromLatin1(c.id);
        b.encoding = c.encoding;
        b.scale = c.scale;
        EXPECT_EQ(b.turnsByZoom(), c.turns) << c.id << " " << rawValue(c.encoding).toStdString()
                                            << " " << rawValue(c.scale).toStdString();
    }
}

class MIDIMappingStoreTest : public ::testing::Test
{
protected:
    MIDIMappingStoreTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {}

    // A controller on channel 0 with default options, so two such bindings differ just in number
    // and control.
    static MIDIBinding binding(const char *id, int cc)
    {
        MIDIBinding b;
        b.source = {0, MIDISource::Kind::cc, quint8(cc)};
        b.controlID = QString::fromLatin1(id);
        return b;
    }
    // A key that was never saved reads as an empty array.
    QByteArray stored(QLatin1String key) { return defaults.value(key).toByteArray(); }

    // Declared before the settings, whose path is made from it in the constructor.
    test::TestTree tree;
    QSettings defaults;
};

TEST_F(MIDIMappingStoreTest, SavesAsCompactJsonAndReadsItBack)
{
    {
        MIDIMappingStore store(defaults);
        EXPECT_TRUE(store.bindings().isEmpty());
        // Assigning changes the list in memory only; saveBindings() below writes it. The knob
        // defaults need no such call and are saved as they are set.
        store.setBindings({binding("a", 1), binding("b", 2)});
        EXPECT_TRUE(stored(MIDIMappingStore::kMappingsKey).isEmpty()); // assigning saves nothing
        store.saveBindings();
        store.setKnobDefaults({Encoding::twosComplement, true, MIDIBinding::Scale::zoom,
                               MIDIBinding::Takeover::pickup});
    }
    EXPECT_TRUE(stored(MIDIMappingStore::kMappingsKey).startsWith(R"([{")"));
    EXPECT_FALSE(stored(MIDIMappingStore::kMappingsKey).contains(' '));
    MIDIMappingStore again(defaults);
    EXPECT_EQ(again.bindings(), (QList<MIDIBinding>{binding("a", 1), binding("b", 2)}));
    EXPECT_EQ(again.knobDefaults().encoding, Encoding::twosComplement);
    // Bindings are found by source or by control id. The source has to match in kind too, so a
    // note numbered 2 does not find controller 2.
    EXPECT_EQ(again.binding(MIDISource{0, MIDISource::Kind::cc, 2})->controlID, "b");
    EXPECT_EQ(again.binding(QStringLiteral("a"))->source.number, 1);
    EXPECT_FALSE(again.binding(MIDISource{0, MIDISource::Kind::note, 2}));
}

TEST_F(MIDIMappingStoreTest, UnreadableDataLoadsEmptyAndStaysUntilTheNextSave)
{
    // Valid JSON, but the entry has no control id and so does not decode.
    const QByteArray broken = R"([{"source":{"channel":0,"kind":{"cc":{"_0":1}}}}])";
    defaults.setValue(MIDIMappingStore::kMappingsKey, broken);
    defaults.setValue(MIDIMappingStore::kKnobDefaultsKey, QByteArray("not json"));
    MIDIMappingStore store(defaults);
    EXPECT_TRUE(store.bindings().isEmpty());
    EXPECT_EQ(store.knobDefaults(), MIDIKnobDefaults{});
    // Loading does not write the empty list back, so the user's data is still there until
    // something is saved.
    EXPECT_EQ(stored(MIDIMappingStore::kMappingsKey), broken);
}

TEST_F(MIDIMappingStoreTest, MappingsLeftOutAsUnreadableAreLogged)
{
    // The data can be unusable at three depths: the outer value, an entry's type and an entry's
    // content. One bad entry leaves the list empty.
    const struct {
        const char *name;
        QByteArray stored;
    } cases[] = {
        {"not a list", R"({"source":1})"},
        {"an entry that is no object", R"([1])"},
        {"an entry that does not decode", R"([{"source":{"channel":0,"kind":{"cc":{"_0":1}}}}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValue(MIDIMappingStore::kMappingsKey, c.stored);
        // The capture has to exist before the store, because the mappings are read while the store
        // is built.
        const test::LogCapture log("quillo.midi");
        EXPECT_TRUE(MIDIMappingStore(defaults).bindings().isEmpty());
        EXPECT_TRUE(log.has({QStringLiteral("MIDI mappings are unreadable")}))
            << log.lines().join(u'\n').toStdString();
    }
    // Having no key at all is the normal state of a first run, so it must not log anything.
    defaults.remove(MIDIMappingStore::kMappingsKey);
    const test::LogCapture log("quillo.midi");
    MIDIMappingStore none(defaults);
    EXPECT_TRUE(log.lines().isEmpty()) << "no mappings saved is no failure";
}

TEST_F(MIDIMappingStoreTest, ChangesSaveOnlyWhenSomethingChanged)
{
    MIDIMappingStore store(defaults);
    QSignalSpy published(&store, &MIDIMappingStore::bindingsChanged);
    // Three calls that change nothing: clearing an empty list, forgetting an unknown control and
    // setting the defaults already in use. None may signal or write.
    store.removeAll();
    store.forget(QStringLiteral("nothing"));
    store.setKnobDefaults(MIDIKnobDefaults{});
    EXPECT_EQ(published.count(), 0);
    EXPECT_FALSE(defaults.contains(MIDIMappingStore::kMappingsKey));
    EXPECT_FALSE(defaults.contains(MIDIMappingStore::kKnobDefaultsKey));

    // A second source for the same control. setBindings() takes the list as it is, duplicates
    // included.
    MIDIBinding twice = binding("a", 3);
    store.setBindings({binding("a", 1), binding("b", 2), twice});
    // The high end is at 1, so the low end stops at 0.99 to keep the gap of 0.01.
    store.setRange(QStringLiteral("b"), MIDIMappingStore::RangeEnd::low, 0.995);
    EXPECT_EQ(store.binding(QStringLiteral("b"))->rangeLow, 0.99);
    EXPECT_EQ(store.binding(QStringLiteral("b"))->rangeHigh, 1.0);
    store.setRange(QStringLiteral("b"), MIDIMappingStore::RangeEnd::low,
                   std::numeric_limits<double>::quiet_NaN());
    // A value that is not a number resets the end to 0 instead of reaching the store.
    EXPECT_EQ(store.binding(QStringLiteral("b"))->rangeLow, 0.0);
    store.setEncoding(QStringLiteral("b"), Encoding::signMagnitude, true);
    EXPECT_EQ(store.bindings().at(1).encoding, Encoding::signMagnitude);
    // A new store already sees the change, so the setter saved without a call to saveBindings().
    EXPECT_TRUE(MIDIMappingStore(defaults).bindings().at(1).invert);

    store.forget(QStringLiteral("a")); // bound twice: both go
    EXPECT_EQ(store.bindings().size(), 1);

    // Forgetting all keeps the knob defaults.
    const MIDIKnobDefaults knobs{Encoding::binaryOffset, false, MIDIBinding::Scale::fixed,
                                 MIDIBinding::Takeover::pickup};
    store.setKnobDefaults(knobs);
    store.removeAll();
    EXPECT_TRUE(store.bindings().isEmpty());
    MIDIMappingStore reread(defaults);
    EXPECT_TRUE(reread.bindings().isEmpty());
    // The two are stored under separate keys, so removing the bindings leaves these untouched.
    EXPECT_EQ(reread.knobDefaults(), knobs);
}

TEST_F(MIDIMappingStoreTest, LearnReplacesTheSourceAndTheControlAndPicksItsOptions)
{
    using Mode = MIDIBinding::ToggleMode;
    const MIDISource cc74{0, MIDISource::Kind::cc, 74};
    const MIDISource note36{9, MIDISource::Kind::note, 36};
    const MIDIKnobDefaults knobs{Encoding::twosComplement, true, MIDIBinding::Scale::fixed,
                                 MIDIBinding::Takeover::jump};
    // A binding with nearly every option set, so a case can tell the control's own options from
    // the knob defaults. Its source is controller 5, which the learned source replaces.
    MIDIBinding tuned = binding("output.compRatio", 5);
    tuned.invert = true;
    tuned.rangeLow = 0.25;
    tuned.rangeHigh = 0.5;
    tuned.takeover = MIDIBinding::Takeover::jump;
    tuned.encoding = Encoding::binaryOffset;
    tuned.scale = MIDIBinding::Scale::fixed;
    // Builds an expected result: the options come from the last argument, while source, control
    // and toggle mode come from the learn call.
    auto made = [](MIDISource source, const char *id, Mode mode, const MIDIBinding &options) {
        MIDIBinding b = options;
        b.source = source;
        b.controlID = QString::fromLatin1(id);
        b.toggleMode = mode;
        return b;
    };
    // The knob defaults cover these four options; the range stays at the default of a new binding.
    MIDIBinding withKnobDefaults;
    withKnobDefaults.encoding = knobs.encoding;
    withKnobDefaults.invert = knobs.invert;
    withKnobDefaults.scale = knobs.scale;
    withKnobDefaults.takeover = knobs.takeover;

    struct Case {
        const char *what;
        QList<MIDIBinding> before;
        MIDISource source;
        const char *id;
        Mode mode;
        QList<MIDIBinding> after;
    };
    const MIDIBinding drive = binding("output.tapeDrive", 74);
    const MIDIBinding other = binding("fx.1.in", 9);
    // Learning removes the bindings that share the source or the control and appends the new one
    // at the end. If the control was bound before, its options are kept. If not, the knob defaults
    // apply when a controller is learned on a knob or edge from the catalogue, and plain defaults
    // apply otherwise. In the first case controller 74 leaves tapeDrive, and compRatio takes the
    // knob defaults, not the options tapeDrive had.
    const Case cases[] = {
        {"the source moves to the new control",
         {drive, other},
         cc74,
         "output.compRatio",
         Mode::absolute,
         {other, made(cc74, "output.compRatio", Mode::absolute, withKnobDefaults)}},
        {"the control's old source goes, its options stay",
         {tuned, other},
         note36,
         "output.compRatio",
         Mode::momentary,
         {other, made(note36, "output.compRatio", Mode::momentary, tuned)}},
        {"a knob from a controller takes the knob defaults",
         {},
         cc74,
         "output.compRatio",
         Mode::absolute,
         {made(cc74, "output.compRatio", Mode::absolute, withKnobDefaults)}},
        {"an edge too",
         {},
         cc74,
         "trim.end",
         Mode::absolute,
         {made(cc74, "trim.end", Mode::absolute, withKnobDefaults)}},
        {"a toggle does not",
         {},
         cc74,
         "fx.tail",
         Mode::momentary,
         {made(cc74, "fx.tail", Mode::momentary, {})}},
        {"nor an action",
         {},
         cc74,
         "action.editor.undo",
         Mode::absolute,
         {made(cc74, "action.editor.undo", Mode::absolute, {})}},
        {"nor a note on a knob",
         {},
         note36,
         "output.compRatio",
         Mode::absolute,
         {made(note36, "output.compRatio", Mode::absolute, {})}},
        {"nor an unknown control",
         {},
         cc74,
         "no.such",
         Mode::absolute,
         {made(cc74, "no.such", Mode::absolute, {})}},
        {"learning it again moves it to the end",
         {drive, other},
         cc74,
         "output.tapeDrive",
         Mode::absolute,
         {other, drive}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one settings file, so what an earlier case saved has to go before the
        // next store reads it.
        defaults.clear();
        MIDIMappingStore store(defaults);
        store.setKnobDefaults(knobs);
        // This does not save, so the bindings found by the new store at the end can only have been
        // written by learn().
        store.setBindings(c.before);
        store.learn(c.source, QString::fromLatin1(c.id), c.mode);
        EXPECT_EQ(store.bindings(), c.after);
        EXPECT_EQ(MIDIMappingStore(defaults).bindings(), c.after); // saved
    }
}

TEST_F(MIDIMappingStoreTest, LearningTheLastBindingAgainChangesNothing)
{
    MIDIMappingStore store(defaults);
    // The control to be learned is already last and has the same source, so removing and appending
    // it gives an equal list.
    store.setBindings({binding("fx.1.in", 9), binding("output.tapeDrive", 74)});
    // Created after the list is assigned, so that a signal from the assignment is not counted.
    QSignalSpy published(&store, &MIDIMappingStore::bindingsChanged);
    store.learn({0, MIDISource::Kind::cc, 74}, QStringLiteral("output.tapeDrive"),
                MIDIBinding::ToggleMode::absolute);
    EXPECT_EQ(published.count(), 0);
    // The list was never saved before, so the missing key proves that learn() wrote nothing.
    EXPECT_FALSE(defaults.contains(MIDIMappingStore::kMappingsKey));
}

} // namespace
} // namespace quillo
