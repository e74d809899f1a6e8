/*
 * Builds the fixed-size About window and keeps its colours and fonts in step with the current
 * theme. The constructor lays out the labels and the button, then runs applyTheme(), which also
 * answers later theme changes. The button leads to openNotices(), while showAboutDialog() creates
 * the dialog and sets its modality and lifetime.
 */
#include "app/AboutDialog.h"

#include "app/OpenSourceNoticesSheet.h"
#include "core/AppVersion.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Mark.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillo {

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent), m_name(new QLabel(QStringLiteral("Quillo"), this)),
      m_version(new QLabel(this)),
      m_licenses(new M8GhostButton(QStringLiteral("Licenses & Source"), QStringLiteral("doc.text"),
                                   M8ButtonSize::md, this))
{
    KeyboardFocus::handBackOnHide(*this);
    setWindowTitle(QStringLiteral("About Quillo"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 28);
    column->setSpacing(12);
    column->addWidget(new M8Mark(48, this), 0, Qt::AlignHCenter);
    column->addWidget(m_name, 0, Qt::AlignHCenter);
    m_version->setText(versionText());
    // Its only stop is Licenses & Source: a reader hears the name and version as the dialog's
    // description when it opens.
    setAccessibleDescription(m_name->text() + QStringLiteral(", ") + versionText());
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_licenses, 0, Qt::AlignHCenter);
    connect(m_licenses, &M8GhostButton::clicked, this, &AboutDialog::openNotices);
    connect(&Theme::current(), &Theme::changed, this, &AboutDialog::applyTheme);
    // Fonts must be in place before the size is fixed below, since sizeHint() depends on them.
    applyTheme();
    // expandedTo() takes the larger value of each dimension: a hint of 280 by 210 gives 320 by
    // 210, as the 0 leaves the height alone.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

QString AboutDialog::versionText() const
{
    return QStringLiteral("Version ") + appVersionString();
}

OpenSourceNoticesSheet *AboutDialog::openNotices()
{
    // The QPointer is null again once a closed sheet has been deleted, so only a sheet that still
    // exists is closed here.
    if (m_notices)
        m_notices->close();
    m_notices = new OpenSourceNoticesSheet(this);
    m_notices->setAttribute(Qt::WA_DeleteOnClose);
    m_notices->show();
    return m_notices;
}

void AboutDialog::applyTheme()
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(p.bg0.name()));
    m_name->setFont(theme.m8Typography().displayFont());
    m_name->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink0.name()));
    m_version->setFont(theme.m8Typography().monoFont(11, QFont::Normal));
    m_version->setStyleSheet(QStringLiteral("color: %1;").arg(p.ink2.name()));
}

void showAboutDialog(QWidget *parent)
{
    auto *dialog = new AboutDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window to block; without one the dialog blocks the whole
    // application. show() returns at once, so the dialog has to live on the heap.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->show();
}

} // namespace quillo
