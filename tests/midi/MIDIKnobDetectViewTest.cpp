/*
 * Checks what the detection view offers once a knob is found: changing the mapping already bound
 * to that knob, apart from the offer to use the settings for new knobs. A test puts bindings in
 * the store, builds the view, and plays a detection by pressing its button and feeding the session
 * two turns. It then looks up visible buttons and texts to see which offer stands, and reads the
 * store to see what an answer changed.
 */
#include "design/components/LineText.h"
#include "design/components/M8TextButton.h"
#include "design/components/WrappedText.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIKnobDetectSession.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIViews.h"
#include "support/ManualMIDISchedule.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Encoding = MIDIBinding::Encoding;

// The detection view over a session fed by hand: a binary-offset encoder on controller 74 of
// the first channel, found.
class MIDIKnobDetectViewTest : public ::testing::Test
{
protected:
    // The source matches what `detect` plays, so a binding made here is on the detected knob; the
    // ID and encoding decide which offer follows.
    static MIDIBinding bound(const char *id, Encoding encoding = Encoding::absolute)
    {
        MIDIBinding b;
        b.source = {0, MIDISource::Kind::cc, 74};
        b.controlID = QString::fromLatin1(id);
        b.encoding = encoding;
        return b;
    }
    // Visibility is asked relative to the view, which works though the view itself is never shown
    // on screen. A hidden button counts as absent, so null is how the tests see that an offer is
    // gone.
    M8TextButton *button(const QString &title) const
    {
        for (M8TextButton *b : view->findChildren<M8TextButton *>())
            if (b->title() == title && b->isVisibleTo(view.get()))
                return b;
        return nullptr;
    }
    // The texts shown below the status line.
    QStringList shown() const
    {
        QStringList texts;
        for (const LineText *line : view->findChildren<LineText *>())
            if (line->isVisibleTo(view.get()))
                texts << line->text();
        for (const WrappedText *text : view->findChildren<WrappedText *>())
            if (text->isVisibleTo(view.get()) && text->text() != view->statusText())
                texts << text->text();
        return texts;
    }
    // Plays 65, 65, 66 to the right and 63, 62, 63 to the left, which is binary offset, not
    // inverted. The messages carry the same time, so it is the clock's quiet time that ends each
    // turn. A failed ASSERT here leaves only this helper, not the test that called it.
    void detect()
    {
        ASSERT_NE(button(QStringLiteral("Detect knob")), nullptr);
        button(QStringLiteral("Detect knob"))->accessiblePress();
        for (const auto &turn : {std::vector<int>{65, 65, 66}, std::vector<int>{63, 62, 63}}) {
            for (int v : turn)
                session->receive({{0xB0, 74, quint8(v)}, 1, {}});
            clock.advance(MIDIKnobDetectSession::kQuietSeconds);
        }
        ASSERT_EQ(session->phase(), MIDIKnobDetectSession::Phase::found);
        QCoreApplication::processEvents();
    }
    // May be called again within a test: the new view is built before the assignment destroys the
    // old one, and `session` then points to the new view's session. The manual schedule has to be
    // in place before the detection starts.
    void make()
    {
        session = new MIDIKnobDetectSession(hub);
        session->setSchedule(clock.schedule());
        view = std::make_unique<MIDIKnobDetectView>(store, session);
    }

    // `view` is declared last so that it is destroyed first, while the store, hub and clock it
    // works with still exist.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    MIDIMappingStore store{defaults};
    MIDIHub hub{nullptr};
    test::ManualMIDISchedule clock;
    MIDIKnobDetectSession *session = nullptr; // the view's
    std::unique_ptr<MIDIKnobDetectView> view;
};

// Compared as a whole text, so the source, the control's name in both places and the punctuation
// have to match.
const QString kFxQuestion =
    QStringLiteral("CC 74 · CH 1 is learned on FX 1 in with other settings. Change FX 1 in too?");

TEST_F(MIDIKnobDetectViewTest, AcceptingTheMappingOfferChangesTheBoundKnobAndConfirmsIt)
{
    MIDIBinding knob = bound("fx.1.in");
    // A range other than the default shows that accepting the offer changes the encoding and
    // leaves the rest of the binding alone.
    knob.rangeLow = 0.2;
    store.setBindings({bound("fx.tail", Encoding::absolute), knob});
    // The first binding of the source decides: here a toggle, so no offer.
    make();
    detect();
    EXPECT_EQ(button(QStringLiteral("Yes, change FX tail")), nullptr);
    EXPECT_FALSE(shown().join(u'|').contains(QStringLiteral("is learned")));

    // The offer follows the store: with the toggle's binding gone, the question appears for the
    // knob already found, with no new detection.
    store.setBindings({knob});
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown().contains(kFxQuestion)) << shown().join(" | ").toStdString();
    M8TextButton *yes = button(QStringLiteral("Yes, change FX 1 in"));
    ASSERT_NE(yes, nullptr);
    yes->accessiblePress();
    EXPECT_EQ(store.binding(QStringLiteral("fx.1.in"))->encoding, Encoding::binaryOffset);
    // A second store over the same settings reads what was saved, so this checks that the change
    // was written and not just held in memory.
    const MIDIBinding saved = *MIDIMappingStore(defaults).binding(QStringLiteral("fx.1.in"));
    EXPECT_EQ(saved.encoding, Encoding::binaryOffset);
    EXPECT_FALSE(saved.invert);
    EXPECT_EQ(saved.rangeLow, 0.2);
    ASSERT_TRUE(test::waitUntil([&] {
        return shown().contains(QStringLiteral("FX 1 IN IS LEARNED THIS WAY"));
    })) << shown().join(" | ").toStdString();
    EXPECT_FALSE(shown().contains(kFxQuestion));
    // The other offer is untouched.
    EXPECT_NE(button(QStringLiteral("Yes, use for new knobs")), nullptr);
}

TEST_F(MIDIKnobDetectViewTest, TheMappingOfferIsForBoundKnobsAndEdgesAndIsDeclinedAlone)
{
    struct Case {
        QList<MIDIBinding> bindings;
        const char *item; // the mapping item shown; none: none
    };
    // In order: nothing bound; an action, which has no encoding to offer; a knob that already has
    // the detected settings, which is only confirmed; one with other settings, which brings the
    // question; and an ID that gets no item.
    const Case cases[] = {
        {{}, nullptr},
        {{bound("action.editor.playStop")}, nullptr},
        {{bound("fx.1.in", Encoding::binaryOffset)}, "FX 1 IN IS LEARNED THIS WAY"},
        {{bound("trim.start", Encoding::twosComplement)},
         "CC 74 · CH 1 is learned on Trim start with other settings. Change Trim start too?"},
        {{bound("custom.knob")}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item ? c.item : "no item");
        store.setBindings(c.bindings);
        make();
        detect();
        // The first filter finds the question ("is learned on Trim start"), the second the
        // confirmation. No text here matches both, so comparing the joined list also shows that no
        // more than one item is up.
        QStringList items = shown().filter(QStringLiteral("LEARNED ON"), Qt::CaseInsensitive) +
                            shown().filter(QStringLiteral("IS LEARNED THIS WAY"));
        EXPECT_EQ(items, c.item ? QStringList{QString::fromUtf8(c.item)} : QStringList{});
    }

    // "No, keep" on the mapping offer hides it alone; "Detect knob" brings it back.
    store.setBindings({bound("trim.start", Encoding::twosComplement)});
    QCoreApplication::processEvents();
    M8TextButton *yes = button(QStringLiteral("Yes, change Trim start"));
    ASSERT_NE(yes, nullptr);
    M8TextButton *no = nullptr;
    // Another offer may have a button with the same title, so the search stays within the parent
    // of this offer's "Yes" button.
    for (M8TextButton *b : yes->parentWidget()->findChildren<M8TextButton *>())
        if (b->title() == "No, keep")
            no = b;
    ASSERT_NE(no, nullptr);
    no->accessiblePress();
    ASSERT_TRUE(test::waitUntil(
        [&] { return button(QStringLiteral("Yes, change Trim start")) == nullptr; }));
    EXPECT_NE(button(QStringLiteral("Yes, use for new knobs")), nullptr);
    // Declining leaves the binding as it was, and the offer for new knobs still stands.
    EXPECT_EQ(store.binding(QStringLiteral("trim.start"))->encoding, Encoding::twosComplement);
    detect();
    EXPECT_NE(button(QStringLiteral("Yes, change Trim start")), nullptr);
}

} // namespace
} // namespace quillo
