#include "midi/MIDIBinding.h"

#include "midi/MIDIMappingStore.h"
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

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(MIDIBindingTest, SourcesReadWriteAndLabel)
{
    const MIDISource cc{0, MIDISource::Kind::cc, 74};
    const MIDISource note{9, MIDISource::Kind::note, 36};
    EXPECT_EQ(cc.label(), "CC 74 · CH 1");
    EXPECT_EQ(note.label(), "NOTE 36 · CH 10");
    EXPECT_EQ((MIDISource{15, MIDISource::Kind::note, 127}).label(), "NOTE 127 · CH 16");
    EXPECT_EQ(QJsonDocument(cc.toJson()).toJson(QJsonDocument::Compact),
              R"({"channel":0,"kind":{"cc":{"_0":74}}})");
    for (const MIDISource &source : {cc, note})
        EXPECT_EQ(MIDISource::fromJson(source.toJson()), source);
    EXPECT_NE(cc, (MIDISource{0, MIDISource::Kind::note, 74}));
    EXPECT_NE(qHash(cc), qHash(MIDISource{0, MIDISource::Kind::note, 74}));

    for (const char *bad : {R"({"channel":0,"kind":{"cc":{"_0":1},"note":{"_0":1}}})",
                            R"({"channel":0,"kind":{}})"}) {
        try {
            MIDISource::fromJson(json(bad));
            ADD_FAILURE() << bad;
        } catch (const MIDIDecodingError &error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    for (const char *bad :
         {R"({"kind":{"cc":{"_0":1}}})", R"({"channel":256,"kind":{"cc":{"_0":1}}})",
          R"({"channel":0,"kind":{"cc":{}}})", R"({"channel":"0","kind":{"cc":{"_0":1}}})"})
        EXPECT_THROW(MIDISource::fromJson(json(bad)), MIDIDecodingError) << bad;
}

TEST(MIDIBindingTest, OptionsReadForgivinglyAndRangesAreSanitised)
{
    const char *source = R"("source":{"channel":0,"kind":{"cc":{"_0":20}}},"controlID":"x")";
    struct Case {
        QString extra;
        MIDIBinding expected;
    };
    MIDIBinding plain;
    plain.source = {0, MIDISource::Kind::cc, 20};
    plain.controlID = QStringLiteral("x");
    const auto with = [&](auto change) {
        MIDIBinding b = plain;
        change(b);
        return b;
    };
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
        EXPECT_EQ(MIDIBinding::fromJson(read.toJson()), read);
    }
    EXPECT_THROW(MIDIBinding::fromJson(json(R"({"source":{"channel":0,"kind":{"cc":{"_0":20}}}})")),
                 MIDIDecodingError);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(MIDIBinding::sanitizedRange(nan, 0.5), std::pair(0.0, 1.0));
    EXPECT_EQ(MIDIBinding::sanitizedRange(0.995, 1), std::pair(0.99, 1.0));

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

class MIDIMappingStoreTest : public ::testing::Test
{
protected:
    MIDIMappingStoreTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {}

    static MIDIBinding binding(const char *id, int cc)
    {
        MIDIBinding b;
        b.source = {0, MIDISource::Kind::cc, quint8(cc)};
        b.controlID = QString::fromLatin1(id);
        return b;
    }
    QByteArray stored(QLatin1String key) { return defaults.value(key).toByteArray(); }

    test::TestTree tree;
    QSettings defaults;
};

TEST_F(MIDIMappingStoreTest, SavesAsCompactJsonAndReadsItBack)
{
    {
        MIDIMappingStore store(defaults);
        EXPECT_TRUE(store.bindings().isEmpty());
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
    EXPECT_EQ(again.binding(MIDISource{0, MIDISource::Kind::cc, 2})->controlID, "b");
    EXPECT_EQ(again.binding(QStringLiteral("a"))->source.number, 1);
    EXPECT_FALSE(again.binding(MIDISource{0, MIDISource::Kind::note, 2}));
}

TEST_F(MIDIMappingStoreTest, UnreadableDataLoadsEmptyAndStaysUntilTheNextSave)
{
    const QByteArray broken = R"([{"source":{"channel":0,"kind":{"cc":{"_0":1}}}}])";
    defaults.setValue(MIDIMappingStore::kMappingsKey, broken);
    defaults.setValue(MIDIMappingStore::kKnobDefaultsKey, QByteArray("not json"));
    MIDIMappingStore store(defaults);
    EXPECT_TRUE(store.bindings().isEmpty());
    EXPECT_EQ(store.knobDefaults(), MIDIKnobDefaults{});
    EXPECT_EQ(stored(MIDIMappingStore::kMappingsKey), broken);
}

TEST_F(MIDIMappingStoreTest, ChangesSaveOnlyWhenSomethingChanged)
{
    MIDIMappingStore store(defaults);
    QSignalSpy published(&store, &MIDIMappingStore::bindingsChanged);
    store.removeAll();
    store.forget(QStringLiteral("nothing"));
    store.setKnobDefaults(MIDIKnobDefaults{});
    EXPECT_EQ(published.count(), 0);
    EXPECT_FALSE(defaults.contains(MIDIMappingStore::kMappingsKey));
    EXPECT_FALSE(defaults.contains(MIDIMappingStore::kKnobDefaultsKey));

    MIDIBinding twice = binding("a", 3);
    store.setBindings({binding("a", 1), binding("b", 2), twice});
    store.setRange(QStringLiteral("b"), MIDIMappingStore::RangeEnd::low, 0.995);
    EXPECT_EQ(store.binding(QStringLiteral("b"))->rangeLow, 0.99);
    EXPECT_EQ(store.binding(QStringLiteral("b"))->rangeHigh, 1.0);
    store.setRange(QStringLiteral("b"), MIDIMappingStore::RangeEnd::low,
                   std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(store.binding(QStringLiteral("b"))->rangeLow, 0.0);
    store.setEncoding(QStringLiteral("b"), Encoding::signMagnitude, true);
    EXPECT_EQ(store.bindings().at(1).encoding, Encoding::signMagnitude);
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
    EXPECT_EQ(reread.knobDefaults(), knobs);
}

} // namespace
} // namespace quillo
