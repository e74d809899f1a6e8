/*
 * Checks what Lv2Plugin reports about a plug-in without running any audio: its control ports, its
 * search folders and its user interfaces. The expected values mirror the descriptions of the test
 * plug-ins, so a change there has to be matched here. Tests that load plug-ins call
 * useTestPlugins() first. The search-folder test sets LV2_PATH itself and looks for plug-ins in a
 * child process, which leaves this process's folder and environment as they were.
 */
#include "platform/Lv2Host.h"
#include "support/Lv2TestPlugins.h"
#include "support/ScopedEnv.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace quillo::test::lv2_host_description {
namespace {

// Searches by the port's own index, since the control ports are only some of a plug-in's ports and
// their place in the list need not match it. Gives null when no control port has that index; the
// result points into the plug-in and must not outlive it.
const Lv2ControlPort *portOf(const Lv2Plugin &plugin, std::uint32_t index)
{
    for (const Lv2ControlPort &port : plugin.controlPorts())
        if (port.index == index)
            return &port;
    return nullptr;
}

TEST(Lv2HostDescription, ControlPortsTellTheirKindUnitAndScalePoints)
{
    useTestPlugins();
    const auto plugin = Lv2Plugin::load("urn:quillo:test:gtk-only", 48000, 256);
    struct Case {
        std::uint32_t index;
        bool toggled, integer, enumeration, logarithmic;
        std::string unit;
    };
    // The flags are not exclusive: port 7 is both an integer and an enumeration, while the toggled
    // port 5 is not an integer. An empty unit means that none is reported.
    const Case cases[] = {
        {4, false, false, false, false, "coef"}, {5, true, false, false, false, ""},
        {6, false, true, false, false, ""},      {7, false, true, true, false, ""},
        {8, false, false, false, true, "Hz"},
    };
    for (const Case &c : cases) {
        const Lv2ControlPort *port = portOf(*plugin, c.index);
        ASSERT_NE(port, nullptr) << c.index;
        EXPECT_EQ(port->toggled, c.toggled) << c.index;
        EXPECT_EQ(port->integer, c.integer) << c.index;
        EXPECT_EQ(port->enumeration, c.enumeration) << c.index;
        EXPECT_EQ(port->logarithmic, c.logarithmic) << c.index;
        EXPECT_EQ(port->unit, c.unit) << c.index;
    }
    // Port 7 was found in the loop above, so the pointer is not null here.
    const Lv2ControlPort *mode = portOf(*plugin, 7);
    ASSERT_EQ(mode->scalePoints.size(), 3u);
    // Checked by place: the order is not alphabetical, as Hard comes last with the value 2.
    EXPECT_EQ(mode->scalePoints[0].label, "Soft");
    EXPECT_EQ(mode->scalePoints[1].label, "Warm");
    EXPECT_EQ(mode->scalePoints[2].label, "Hard");
    EXPECT_EQ(mode->scalePoints[2].value, 2.0f);
    // Being an integer does not bring scale points by itself.
    EXPECT_TRUE(portOf(*plugin, 6)->scalePoints.empty());

    // Units by the symbol the units extension gives them; scale points on a plain float port.
    const auto units = Lv2Plugin::load("urn:quillo:test:units", 48000, 256);
    EXPECT_EQ(portOf(*units, 5)->unit, "ms");
    EXPECT_EQ(portOf(*units, 6)->unit, "dB");
    EXPECT_EQ(portOf(*units, 9)->unit, "ms");
    // A unit and the integer flag are independent: port 9 has both.
    EXPECT_TRUE(portOf(*units, 9)->integer);
    ASSERT_EQ(portOf(*units, 7)->scalePoints.size(), 2u);
    EXPECT_EQ(portOf(*units, 7)->scalePoints[1].label, "Wet");
}

TEST(Lv2HostDescription, ARelativeSearchFolderIsTakenFromTheWorkingFolder)
{
    const std::filesystem::path here = std::filesystem::current_path();
    {
        // Run in /a/b, the three entries become /a/b/lv2, /usr/lib/lv2 and /a/up/x. Absolute
        // entries stay as they are, the order is kept, and the folders need not exist because the
        // paths are only normalised as text.
        ScopedEnv path("LV2_PATH", QByteArray("lv2:/usr/lib/lv2:../up/./x"));
        const std::vector<std::string> folders = Lv2Plugin::searchFolders();
        const std::vector<std::string> expected{(here / "lv2").string(), "/usr/lib/lv2",
                                                (here / "../up/x").lexically_normal().string()};
        EXPECT_EQ(folders, expected);
    }
    // A process whose plug-in world starts from a relative LV2_PATH finds the plug-ins there
    // (lilv alone crashed on it).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder above the test program is the one that holds the lv2 folder the child looks in.
    const std::string tests =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("..").toStdString();
    // The threadsafe style starts the test program anew for the child, so plug-ins loaded here by
    // other tests do not carry over. The child exits with 0 when it finds the gain plug-in and
    // with 3 when it does not; a crash ends it by a signal, so that fails as well.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(tests);
            setenv("LV2_PATH", "lv2", 1);
            const std::vector<Lv2PluginInfo> found = Lv2Plugin::installed();
            std::exit(
                std::any_of(found.begin(), found.end(),
                            [](const Lv2PluginInfo &p) { return p.uri == "urn:quillo:test:gain"; })
                    ? 0
                    : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Lv2HostDescription, InterfacesComeWithTheirTypeAndFiles)
{
    useTestPlugins();
    const auto gain = Lv2Plugin::load("urn:quillo:test:gain", 48000, 256);
    // Stops the test on an empty list, because front() below needs an element.
    ASSERT_EQ(gain->uis().size(), 1u);
    const Lv2PluginUI &ui = gain->uis().front();
    EXPECT_EQ(ui.uri, "urn:quillo:test:gain#ui");
    EXPECT_EQ(ui.type, "http://lv2plug.in/ns/extensions/ui#X11UI");
    // Both must be plain file paths: a file: URI passed on unchanged would fail these checks.
    EXPECT_TRUE(std::filesystem::is_directory(ui.bundlePath)) << ui.bundlePath;
    EXPECT_TRUE(std::filesystem::is_regular_file(ui.binaryPath)) << ui.binaryPath;

    const auto gtk = Lv2Plugin::load("urn:quillo:test:gtk-only", 48000, 256);
    ASSERT_EQ(gtk->uis().size(), 1u);
    // Interfaces of other toolkits are listed too, with their type, so the caller has to check the
    // type before using one.
    EXPECT_EQ(gtk->uis().front().type, "http://lv2plug.in/ns/extensions/ui#GtkUI");

    const auto overdrive = Lv2Plugin::load("http://drobilla.net/plugins/mda/Overdrive", 48000, 256);
    // A plug-in without an interface still loads and gives an empty list.
    EXPECT_TRUE(overdrive->uis().empty());
    EXPECT_EQ(overdrive->sampleRate(), 48000.0);
}

} // namespace
} // namespace quillo::test::lv2_host_description
