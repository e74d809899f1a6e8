/*
 * Lays out the option rows of a card and ties their controls to the application settings. A
 * control writes its setting, the store's settingChanged signal calls refresh(), and refresh()
 * sets the controls and texts from the store, so the store decides what is shown. The constructor
 * makes the controls first and calls refresh() last, since refresh() uses them without checking,
 * apart from the eject toggle.
 */
#include "backup/ui/BackupOptions.h"

#include "backup/BackupViewModel.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupCardWidgets.h"
#include "cardui/BaselineRow.h"
#include "core/AppSettings.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8Toggle.h"

#include <QBoxLayout>

namespace quillo {

using namespace BackupCardWidgets;
namespace Texts = BackupCardTexts;

namespace {

// Both ends are allowed values. The stepper's range and the clamp before saving share them, so the
// two cannot drift apart.
constexpr int kKeepLower = 1;
constexpr int kKeepUpper = 30;

// The box takes over the row and, with it, the widgets already in it. The caller still has to
// place the box, which has no parent yet.
QWidget *optionBox(QHBoxLayout *row)
{
    auto *box = new Box(6, Box::Fill::bg1, Box::Border::border1);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    box->setLayout(row);
    return box;
}

LineText *tagLabel(const QString &text)
{
    auto *tag = monoLine(text, 10, ink(Texts::Colour::ink2), QFont::Bold, Qt::ElideNone, 1.2);
    // The fixed width lets the titles of the different rows start at the same place, however long
    // the tag is.
    tag->setFixedWidth(80);
    return tag;
}

// The tag, then the title over the subtitle; the tag stands on the title's baseline.
BaselineRow *taggedTitles(const QString &tag, const QString &title, LineText *subtitle)
{
    LineText *tagText = tagLabel(tag);
    auto *titles = new QWidget;
    auto *column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    LineText *titleText = bodyLine(title, ink0());
    column->addWidget(titleText);
    column->addWidget(subtitle);
    return new BaselineRow(tagText, BaselineRow::ascentOf(tagText), titles,
                           BaselineRow::ascentOf(titleText), 12);
}

} // namespace

// The settings are held by reference in the connections below, so they must outlive this widget.
BackupOptions::BackupOptions(BackupCardPanel &panel) : QWidget(&panel), m_panel(panel)
{
    AppSettings &settings = panel.vm().settings();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Builds one boxed row and returns its toggle for refresh() to set. The tag is put in capitals
    // behind the rule, so Verify is shown as ── VERIFY.
    const auto switchRow = [&](const QString &tag, const QString &title, const QString &subtitle,
                               void (AppSettings::*set)(bool)) {
        auto *row = new QHBoxLayout;
        row->addWidget(taggedTitles(QStringLiteral("── ") + tag.toUpper(), title,
                                    monoLine(subtitle, 9, ink(Texts::Colour::ink2))),
                       1, Qt::AlignTop);
        auto *toggle = new M8Toggle;
        // The setter is captured by value, because this connection lives on after the
        // constructor's locals are gone.
        connect(toggle, &M8Toggle::toggled, this,
                [&settings, set](bool on) { (settings.*set)(on); });
        row->addWidget(toggle, 0, Qt::AlignTop);
        column->addWidget(optionBox(row));
        return toggle;
    };

    m_verify = switchRow(QStringLiteral("Verify"), QStringLiteral("Verify with checksums"),
                         QStringLiteral("Compare selected file contents after copying."),
                         &AppSettings::setVerifyAfterBackup);

    // Built by hand rather than by switchRow(), as it has a stepper before its toggle and a
    // subtitle that changes with the settings.
    auto *rotation = new QHBoxLayout;
    m_rotationSubtitle = monoLine(QString(), 9, ink(Texts::Colour::ink2));
    rotation->addWidget(taggedTitles(QStringLiteral("── ROTATE"),
                                     QStringLiteral("Rotate old backups"), m_rotationSubtitle),
                        1, Qt::AlignVCenter);
    m_keepGroup = new QWidget;
    auto *keep = new QHBoxLayout(m_keepGroup);
    keep->setContentsMargins(0, 0, 0, 0);
    keep->setSpacing(4);
    m_keep = new M8NumberStepper;
    m_keep->setRange(kKeepLower, kKeepUpper);
    m_keep->setAccessibleName(QStringLiteral("Backups to keep"));
    connect(m_keep, &M8NumberStepper::valueProposed, this, [&settings](qint64 value) {
        // Clamped while still 64 bits wide, so that the cast to int cannot overflow: 0 is saved as
        // 1 and 5000000000 as 30.
        settings.setKeepCount(static_cast<int>(std::clamp<qint64>(value, kKeepLower, kKeepUpper)));
    });
    keep->addWidget(m_keep);
    m_unit = monoLine(QString(), 9, ink(Texts::Colour::ink2));
    keep->addWidget(m_unit);
    rotation->addWidget(m_keepGroup, 0, Qt::AlignVCenter);
    m_rotate = new M8Toggle;
    connect(m_rotate, &M8Toggle::toggled, this,
            [&settings](bool on) { settings.setRotateBackups(on); });
    rotation->addWidget(m_rotate, 0, Qt::AlignVCenter);
    column->addWidget(optionBox(rotation));

    // For a card of another kind m_eject stays null, which refresh() checks.
    if (panel.card().kind == SDCard::Kind::m8)
        m_eject = switchRow(QStringLiteral("Eject"), QStringLiteral("Eject on completion"),
                            QStringLiteral("Safely unmount when done."),
                            &AppSettings::setAutoEjectOnCompletion);

    // Connected without regard to which setting changed, so a change made elsewhere in the
    // application shows here too.
    connect(&settings, &AppSettings::settingChanged, this, &BackupOptions::refresh);
    refresh();
}

// Reads the label itself, so it gives the text as of the last refresh().
QString BackupOptions::rotationSubtitle() const
{
    return m_rotationSubtitle->text();
}

QString BackupOptions::snapshotUnit() const
{
    return m_unit->text();
}

// Goes only from the settings to the controls; saving is left to the connections made in the
// constructor.
void BackupOptions::refresh()
{
    const AppSettings &settings = m_panel.vm().settings();
    m_verify->setOn(settings.verifyAfterBackup());
    m_rotate->setOn(settings.rotateBackups());
    if (m_eject)
        m_eject->setOn(settings.autoEjectOnCompletion());
    m_keep->setValue(settings.keepCount());
    m_rotationSubtitle->setText(
        Texts::rotationSubtitle(settings.rotateBackups(), settings.keepCount()));
    m_unit->setText(Texts::snapshotUnit(settings.keepCount()));
    // With rotation off the number has no use and is hidden as a group. It was still set above, so
    // it is right when the group returns.
    m_keepGroup->setVisible(settings.rotateBackups());
}

} // namespace quillo
