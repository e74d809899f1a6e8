#include "browse/ui/SetToast.h"

#include "browse/BrowseSidebarFixture.h"
#include "design/AnimatedValue.h"
#include "design/ReduceMotion.h"
#include "design/components/LineText.h"
#include "support/AnnouncedLines.h"
#include "support/EasedChange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace quillo {
namespace {

// The toast over the browse session's sets, on the session's manual clock.
class SetToastTest : public BrowseSidebarFixture
{
protected:
    QWidget view;
    SetToast *toast = new SetToast(model.sets(), &view);

    SetToastTest()
    {
        view.resize(400, 200);
        view.show();
    }
    ~SetToastTest() override { overrideReduceMotion(std::nullopt); }

    void show(const QString &message) { model.sets().showSetToast(message); }
    // The message times out.
    void dismiss() { clock.advance(std::chrono::seconds(3)); }
};

// The toast fades in and out, and a new message fades in over the last, with the 0.15 s
// ease-out; each at once while the desktop asks for reduced motion.
TEST_F(SetToastTest, FadesInChangesAndOutEasedOrAtOnceWhileMotionIsReduced)
{
    struct Case {
        const char *name;
        std::function<void()> before;
        std::function<void()> change;
        AnimatedValue &(SetToast::*value)() const;
        double from;
        double to;
        std::function<void()> atRest;
    };
    const std::vector<Case> cases = {
        {"it appears", [&] { dismiss(); }, [&] { show(QStringLiteral("NOT FOUND")); },
         &SetToast::fade, 0, 1,
         [&] {
             EXPECT_TRUE(toast->isVisible());
             EXPECT_EQ(toast->messageText()->text(), QStringLiteral("NOT FOUND"));
         }},
        {"a new message comes", [&] { show(QStringLiteral("NOT FOUND")); },
         [&] { show(QStringLiteral("ADDED TO KICKS")); }, &SetToast::messageFade, 0, 1,
         [&] { EXPECT_EQ(toast->messageText()->text(), QStringLiteral("ADDED TO KICKS")); }},
        {"it times out", [&] { show(QStringLiteral("NOT FOUND")); }, [&] { dismiss(); },
         &SetToast::fade, 1, 0,
         [&] {
             EXPECT_FALSE(toast->isVisible()) << "hidden once faded out";
             EXPECT_EQ(toast->message(), QString());
         }},
    };
    for (const bool reduced : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (reduced ? ", reduced motion" : ""));
            overrideReduceMotion(true);
            c.before();
            overrideReduceMotion(reduced);
            c.change();
            test::expectEasedChange((toast->*c.value)(), c.from, c.to);
            c.atRest();
        }
    }
}

// A message is told as it comes, each time; one whose outcome the window that asked for it tells
// (the sample editor's ADD TO SET) only shows.
TEST_F(SetToastTest, TellsItsMessageUnlessTheAskingWindowTellsIt)
{
    ASSERT_FALSE(model.sets().sampleSets().targetID());
    FileNode node;
    node.url = QStringLiteral("/nowhere/kick.wav");
    node.name = QStringLiteral("kick.wav");
    test::AnnouncedLines told;
    QStringList replied;
    model.sets().addToTargetSet(node, [&](const QString &text) { replied << text; });
    EXPECT_EQ(replied, QStringList{"NO TARGET SET"});
    EXPECT_EQ(toast->messageText()->text(), QStringLiteral("NO TARGET SET"));
    EXPECT_EQ(told.take(), QStringList{});
    for (int press = 0; press < 2; ++press) {
        model.sets().addToTargetSet(node);
        EXPECT_EQ(told.take(), QStringList{"NO TARGET SET"}) << press;
    }
}

// While it fades out the toast still says what it said.
TEST_F(SetToastTest, KeepsItsMessageWhileFadingOut)
{
    overrideReduceMotion(false);
    show(QStringLiteral("REMOVED A.WAV"));
    toast->fade().finish();
    dismiss();
    ASSERT_TRUE(toast->fade().isRunning());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->messageText()->text(), QStringLiteral("REMOVED A.WAV"));
    // Shown again before it is gone: it fades back in from where it stands.
    toast->fade().animation().setCurrentTime(75);
    const double partway = toast->fade().value();
    show(QStringLiteral("BACK IN KIT"));
    test::expectEasedChange(toast->fade(), partway, 1);
}

} // namespace
} // namespace quillo
