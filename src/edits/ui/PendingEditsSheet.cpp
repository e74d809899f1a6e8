#include "edits/ui/PendingEditsSheet.h"

#include "core/CountText.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "edits/EditQueueViewModel.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPainter>

namespace quillo {

PendingEditsSheet::PendingEditsSheet(EditQueueViewModel &vm, QWidget *parent)
    : QDialog(parent), m_vm(vm)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Pending Edits"));
    resize(520, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(new M8Label(QStringLiteral("Pending Edits"), true));
    column->addWidget(
        new LineText(vm.card().volumeName + QStringLiteral(" · ") + vm.backupRootName(),
                     {[] { return Theme::current().m8Typography().bodyFont(); },
                      [] { return Theme::current().m8Palette().ink0; }, Qt::ElideMiddle}));
    m_status =
        new LineText({}, {[] {
                              return Theme::current().m8Typography().monoFont(
                                  M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Normal);
                          },
                          [] { return Theme::current().m8Palette().ink2; }});
    column->addWidget(m_status);
    m_list = new QListWidget;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideMiddle);
    column->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new M8GhostButton(QStringLiteral("Close"), {}, M8ButtonSize::sm);
    connect(m_close, &M8GhostButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    const auto paint = [this] {
        const M8Theme::Palette &p = Theme::current().m8Palette();
        QPalette colours = m_list->palette();
        colours.setColor(QPalette::Base, p.bg1);
        colours.setColor(QPalette::Text, p.ink0);
        m_list->setPalette(colours);
        m_list->setFont(Theme::current().m8Typography().monoFont(
            M8Theme::baseSize(M8Theme::TextRole::caption), QFont::Normal));
        update();
    };
    paint();
    connect(&Theme::current(), &Theme::changed, this, paint);
    connect(&vm, &EditQueueViewModel::editsChanged, this, &PendingEditsSheet::refresh);
    connect(&vm, &EditQueueViewModel::isLoadingChanged, this, &PendingEditsSheet::refresh);
    refresh();
}

QString PendingEditsSheet::statusText() const
{
    return m_status->text();
}

void PendingEditsSheet::refresh()
{
    m_list->clear();
    for (const EditEntry &edit : m_vm.edits())
        m_list->addItem(edit.targetRelativePath + QStringLiteral("  ·  ") + rawValue(edit.kind) +
                        QStringLiteral(" · ") + rawValue(edit.mode));
    if (m_vm.isLoading())
        m_status->setText(QStringLiteral("Loading pending edits…"));
    else if (m_vm.loadError())
        m_status->setText(*m_vm.loadError());
    else {
        const qsizetype count = m_vm.edits().size();
        m_status->setText(countText(count, QStringLiteral("EDIT"), QStringLiteral("EDITS")) +
                          QStringLiteral(" STAGED"));
    }
}

void PendingEditsSheet::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().m8Palette().bg0);
}

} // namespace quillo
