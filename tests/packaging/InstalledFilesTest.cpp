#include "design/M8Theme.h"
#include "design/components/M8Mark.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace quillo {
namespace {

const QString kAppId = QStringLiteral(QUILLO_APP_ID);
const QString kIcons = QStringLiteral(QUILLO_ICON_BUILD_DIR);

QList<QRectF> figure()
{
    return {M8Mark::figure().begin(), M8Mark::figure().end()};
}

TEST(AppIconTest, TheSvgDrawsTheFigureOnASquare)
{
    QFile file(kIcons + QStringLiteral("/scalable/apps/") + kAppId + QStringLiteral(".svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    QList<QRectF> cells;
    int backgrounds = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
        if (!xml.isStartElement() || xml.name() != QLatin1String("rect"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QRectF rect(a.value("x").toDouble(), a.value("y").toDouble(),
                          a.value("width").toDouble(), a.value("height").toDouble());
        // The square sits on the root; the figure's cells in the accent group below it.
        if (depth == 2)
            ++backgrounds;
        else
            cells += rect;
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(cells, figure());
}

// Every PNG shows the figure in the accent on whole pixels: the accent's bounding box is the
// figure's 10 × 10 units, and each unit is lit exactly where a cell of the figure covers it.
TEST(AppIconTest, EveryPngShowsTheFigureOnWholePixels)
{
    const QRgb accent = M8Theme::Environment{}.m8Accent.rgba();
    const QList<QRectF> cells = figure();
    const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    for (const int size : sizes) {
        SCOPED_TRACE(size);
        const QImage image(kIcons + QStringLiteral("/%1x%1/apps/").arg(size) + kAppId +
                           QStringLiteral(".png"));
        ASSERT_EQ(image.size(), QSize(size, size));
        QRect lit;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (image.pixel(x, y) == accent)
                    lit |= QRect(x, y, 1, 1);
        ASSERT_EQ(lit.width(), lit.height());
        ASSERT_EQ(lit.width() % 10, 0) << lit.width();
        const int unit = lit.width() / 10;
        for (int gy = 1; gy < 11; ++gy) {
            for (int gx = 1; gx < 11; ++gx) {
                const QPointF centre(gx + 0.5, gy + 0.5);
                const bool inFigure = std::any_of(cells.begin(), cells.end(), [&](const QRectF &r) {
                    return r.contains(centre);
                });
                const QRect pixels(lit.left() + (gx - 1) * unit, lit.top() + (gy - 1) * unit, unit,
                                   unit);
                for (const QPoint p : {pixels.topLeft(), pixels.bottomRight()})
                    EXPECT_EQ(image.pixel(p) == accent, inFigure) << gx << "," << gy;
            }
        }
    }
}

// Installed under any prefix, the program finds its helpers and licence files relative to its
// own folder <p>/bin: <p>/libexec/quillo and <p>/share/quillo/ThirdParty.
TEST(InstallLayoutTest, AProgramInBinFindsItsHelpersAndLicencesUnderItsPrefix)
{
    const char *prefixes[] = {"usr", "usr/local", "home/me/.local", "opt/Quillo 0.1"};
    test::TestTree tree;
    for (const char *name : prefixes) {
        SCOPED_TRACE(name);
        const QString prefix = tree.mkdir(QString::fromLatin1(name));
        const QString program = tree.mkdir(QString::fromLatin1(name) + QStringLiteral("/bin")) +
                                QStringLiteral("/probe");
        // A hard link where the tree shares the build's file system: the probe is large.
        const QByteArray probePath = QByteArrayLiteral(QUILLO_LAYOUT_PROBE);
        ASSERT_TRUE(::link(probePath.constData(), QFile::encodeName(program).constData()) == 0 ||
                    QFile::copy(QString::fromLocal8Bit(probePath), program));
        const QString helper = tree.writeFile(QString::fromLatin1(name) +
                                              QStringLiteral("/libexec/quillo/quillo-render"));
        QFile(helper).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString notices =
            tree.mkdir(QString::fromLatin1(name) + QStringLiteral("/share/quillo/ThirdParty"));

        QProcess probe;
        // Qt's own allocations that live to the end are no finding of this test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        probe.setProcessEnvironment(environment);
        probe.start(program, {});
        ASSERT_TRUE(probe.waitForFinished(60'000));
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QStringList lines =
            QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines, (QStringList{QStringLiteral("render=") + helper,
                                      QStringLiteral("notices=") + notices}))
            << prefix.toStdString();
    }
}

} // namespace
} // namespace quillo
