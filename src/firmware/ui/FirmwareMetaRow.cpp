/*
 * Shows a card's firmware line and keeps it in step with the model: the changed signal leads to
 * refresh(), which compares the whole Row with the one shown and builds the widgets anew only when
 * they differ. Get and Dismiss act on the model at once, while Remove File first goes through a
 * confirmation dialog.
 */
#include "firmware/ui/FirmwareMetaRow.h"

#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/WrappedText.h"
#include "firmware/ui/FirmwareRemoveConfirmation.h"
#include "firmware/ui/FirmwareTextStyles.h"

#include <QBoxLayout>

namespace quillo {

namespace Styles = FirmwareTextStyles;

FirmwareMetaRow::FirmwareMetaRow(FirmwareViewModel &model, const SDCard &card, QWidget *parent)
    : QWidget(parent), m_model(model), m_card(card)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    connect(&model, &FirmwareViewModel::changed, this, &FirmwareMetaRow::refresh);
    refresh();
}

FirmwareMetaRow::~FirmwareMetaRow()
{
    delete m_confirm;
}

// The missing release is handled first, so the later lines may dereference `latest`. For a
// reported 6.5.2 and a latest release 6.6.0, a failed check gives "6.5.2 · LATEST 6.6.0 · LAST
// CHECK FAILED". With letterUpdate the release comes first and the failed check is not mentioned.
QString FirmwareMetaRow::valueText(const FirmwareViewModel::Row &row)
{
    const QString failed =
        row.checkFailed ? QStringLiteral(" \u00B7 LAST CHECK FAILED") : QString();
    if (!row.latest)
        return row.reported + failed;
    if (row.letterUpdate)
        return QStringLiteral("LATEST ") + row.latest->description() +
               QStringLiteral(" \u00B7 YOUR M8 REPORTS ") + row.reported;
    return row.reported + QStringLiteral(" \u00B7 LATEST ") + row.latest->description() + failed;
}

void FirmwareMetaRow::refresh()
{
    const std::optional<FirmwareViewModel::Row> row = m_model.row(m_card);
    // An empty row equals the initial m_shown, so without m_built the first call would return here
    // and setVisible(false) would not run.
    if (m_built && row == m_shown)
        return;
    m_built = true;
    m_shown = row;
    while (QLayoutItem *item = m_row->takeAt(0)) {
        // A button of the row may be emitting its click now.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_value = nullptr;
    setVisible(row.has_value());
    if (!row)
        return;
    auto *label = Styles::text(QStringLiteral("FIRMWARE"), Styles::heading,
                               [] { return Theme::current().m8Palette().ink2; });
    label->setFixedWidth(80);
    m_row->addWidget(label, 0, Qt::AlignTop);
    const bool warn = warns(*row);
    // The colour function can run after refresh() has returned, so `warn` is captured by value.
    m_value = Styles::text(valueText(*row), Styles::value, [warn] {
        const M8Theme::Palette &palette = Theme::current().m8Palette();
        return warn ? palette.warn : palette.ink0;
    });
    m_row->addWidget(m_value, 1, Qt::AlignTop);
    const auto button = [this](const QString &title, auto action) {
        auto *ghost = new M8GhostButton(title, {}, M8ButtonSize::sm);
        connect(ghost, &M8GhostButton::clicked, this, action);
        m_row->addWidget(ghost, 0, Qt::AlignTop);
        return ghost;
    };
    if (row->canGet)
        button(QStringLiteral("Get"), [this] { m_model.getFirmware(); });
    if (row->letterUpdate)
        button(QStringLiteral("Dismiss"), [this] { m_model.dismissRelease(); });
    // The buttons share one title; the tooltip and the accessible name tell the files apart.
    // `name` is copied into the action because the row is a local that ends with refresh().
    for (const QString &name : row->removable) {
        M8GhostButton *remove =
            button(QStringLiteral("Remove File"), [this, name] { confirmRemove(name); });
        remove->setToolTip(QStringLiteral("Takes ") + name +
                           QStringLiteral(" off the card \u2014 Quillo put it there."));
        remove->setAccessibleName(QStringLiteral("Remove ") + name);
    }
}

void FirmwareMetaRow::confirmRemove(const QString &name)
{
    confirmFirmwareRemoval(this, m_confirm, m_model, m_card, name);
}

} // namespace quillo
