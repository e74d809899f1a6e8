/*
 * Turns the model's offer for one card into widgets and sends button presses back to the model.
 * Signals from the model, the card registry, the operation lock and the settings lead to
 * refresh(), which condenses what affects the layout into a string key and calls rebuild() when
 * that key changes. With an unchanged key, only the download's title and bar move. Keep and a
 * finished eject change state held here, so they call refresh() themselves.
 */
#include "firmware/ui/FirmwareBanner.h"

#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/WrappedText.h"
#include "firmware/ui/FirmwareEULASheet.h"
#include "firmware/ui/FirmwareRemoveConfirmation.h"
#include "firmware/ui/FirmwareTextStyles.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace Styles = FirmwareTextStyles;
using Kind = FirmwareViewModel::Offer::Kind;

namespace {

const QString kKeptCardNote =
    QStringLiteral("Backup done \u2014 copy firmware? The card was not ejected for it");
QString modelLabel(const QString &model)
{
    return model == QLatin1String("MODEL01") ? QStringLiteral("MODEL:01")
                                             : QStringLiteral("MODEL:02");
}

// Empties the layout for rebuild(), nested rows included. Widgets are hidden at once, so they do
// not show beside their replacements, but deleted later: Keep reaches rebuild() from inside its
// own button's click, and deleting the button there would destroy a sender that is still emitting.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

void collectTexts(const QLayout *layout, QStringList &texts)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (auto *text = qobject_cast<WrappedText *>(item->widget()))
            texts.append(text->text());
        else if (item->layout())
            collectTexts(item->layout(), texts);
        else if (item->widget() && item->widget()->layout())
            collectTexts(item->widget()->layout(), texts);
    }
}

} // namespace

FirmwareBanner::FirmwareBanner(FirmwareViewModel &model, const SDCard &card,
                               std::function<void()> requestBackup, QWidget *parent)
    : QWidget(parent), openURL([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      m_model(model), m_card(card), m_requestBackup(std::move(requestBackup))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    CardRegistry &cards = model.cards();
    connect(&model, &FirmwareViewModel::changed, this, &FirmwareBanner::refresh);
    connect(&model, &FirmwareViewModel::eulaRequestChanged, this, &FirmwareBanner::showLicence);
    connect(&cards, &CardRegistry::cardStateChanged, this, &FirmwareBanner::refresh);
    connect(&cards, &CardRegistry::cardFreshnessChanged, this, &FirmwareBanner::refresh);
    connect(&cards.session(card.id()), &CardSession::busyChanged, this, &FirmwareBanner::refresh);
    connect(&cards.operationLock(), &OperationLock::activeVolumeUUIDsChanged, this,
            &FirmwareBanner::refresh);
    connect(&model.settings(), &AppSettings::settingChanged, this, &FirmwareBanner::refresh);
    // Shown once there is an offer: an empty banner would still take its margins.
    hide();
    // Without an offer the first refresh() finds its empty key equal to the initial m_shownKey and
    // returns before rebuild(), so it does not hide the banner itself.
    refresh();
    showLicence();
}

FirmwareBanner::~FirmwareBanner()
{
    // The sheet is a child of window(), not of the banner, and would outlive it. Both members are
    // QPointers: a dialog already destroyed reads as null, and deleting null does nothing.
    delete m_sheet;
    delete m_confirm;
}

QString FirmwareBanner::downloadingTitle(double fraction)
{
    // The cast drops the fraction: 0.996 gives 99%, not 100%. The last % has no digit after it, so
    // arg() leaves it in the text.
    return QStringLiteral("Downloading firmware \u2014 %1%").arg(qint64(fraction * 100));
}

QStringList FirmwareBanner::updateSteps(bool highlightSave, const QString &binName)
{
    // addSteps() depends on this order: it numbers the steps by position and picks out index 0 and
    // index 4 for highlighting. Moving a step means changing the indexes there.
    return {highlightSave
                ? QStringLiteral("Save your project \u2014 6.6.0 and 6.6.1 do not save it for you")
                : QStringLiteral("Save your project"),
            QStringLiteral("Eject card, then exit USB-DRIVE"),
            QStringLiteral("PROJECT > SYSTEM SETTINGS > FIRMWARE UPDATE"),
            QStringLiteral("Select ") + binName + QStringLiteral(" and confirm"),
            QStringLiteral("Do not remove the card"),
            QStringLiteral("If it fails, update over USB")};
}

QStringList FirmwareBanner::texts() const
{
    QStringList texts;
    collectTexts(m_column, texts);
    return texts;
}

void FirmwareBanner::refresh()
{
    // A removeOld offer answered with Keep counts as no offer. m_keptOld holds file names and
    // lives as long as this banner, so another file name, or a new banner, asks again.
    std::optional<FirmwareViewModel::Offer> offer = m_model.offer(m_card);
    if (offer && offer->kind == Kind::removeOld && m_keptOld.contains(offer->binName))
        offer.reset();
    // What decides the arrangement; a download's progress only moves its bar.
    QString key;
    if (offer) {
        // Idle state and the need for a backup are asked for `ready` alone, the one arrangement
        // that shows them; in other kinds both stay 0, so a card turning busy does not rebuild.
        // The fraction is left out, as it would replace the Cancel button at each step of a
        // download.
        key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                  .arg(int(offer->kind))
                  .arg(offer->version ? offer->version->description() : QString(), offer->model,
                       offer->binName, offer->message)
                  .arg(offer->highlightSave)
                  .arg(m_model.keptAfterBackup().contains(m_card.id()))
                  .arg(offer->kind == Kind::ready && m_model.cards().isCardIdle(m_card))
                  .arg(offer->kind == Kind::ready && m_model.needsBackupFirst(m_card));
        // The setting chooses the hint of modelNotVerified. U+0001 stands for no eject error,
        // which keeps it apart from an error with an empty text; rebuild() adds a line for the
        // latter.
        key += QStringLiteral("|%1|%2")
                   .arg(m_model.settings().identifyM8OnConnect())
                   .arg(m_ejectError.value_or(QStringLiteral("\u0001")));
    }
    const bool sameArrangement = key == m_shownKey && offer.has_value() == m_shown.has_value();
    m_shown = offer;
    if (sameArrangement) {
        if (offer && offer->kind == Kind::downloading && m_progress) {
            m_downloadTitle->setText(downloadingTitle(offer->fraction).toUpper());
            m_progress->setPercent(offer->fraction);
        }
        return;
    }
    m_shownKey = key;
    rebuild();
    // showLicence() opens no sheet while there is no offer, so a request that came earlier gets
    // its sheet here, once an offer is shown.
    showLicence();
}

void FirmwareBanner::addButtonRow(const QList<QWidget *> &buttons)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (QWidget *button : buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_column->addLayout(row);
}

void FirmwareBanner::addSteps(bool highlightSave, const QString &binName)
{
    auto *steps = new QVBoxLayout;
    steps->setSpacing(4);
    const QStringList texts = updateSteps(highlightSave, binName);
    for (int i = 0; i < texts.size(); ++i) {
        // Index 4 is "Do not remove the card" and is always highlighted; index 0, "Save your
        // project", only when asked. With highlightSave false, the step numbered 5 alone stands
        // out.
        const bool highlighted = (i == 0 && highlightSave) || i == 4;
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *number =
            new WrappedText(QString::number(i + 1),
                            {Styles::value, [] { return Theme::current().m8Palette().ink2; }});
        number->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(
            Styles::text(
                texts[i].toUpper(), Styles::heading,
                highlighted
                    ? std::function<QColor()>([] { return Theme::current().m8AccentText(); })
                    : std::function<QColor()>([] { return Theme::current().m8Palette().ink0; })),
            1);
        steps->addLayout(row);
    }
    m_column->addLayout(steps);
}

void FirmwareBanner::rebuild()
{
    clearLayout(m_column);
    // Cleared with the layout because the widgets they point to are about to be deleted, and
    // refresh() relies on a null m_progress to mean that there is no bar to move.
    m_downloadTitle = nullptr;
    m_progress = nullptr;
    setVisible(m_shown.has_value());
    if (!m_shown)
        return;
    // `offer` refers into m_shown, which refresh() replaces. The helpers below that capture by
    // reference run before rebuild() returns, but a button's action runs later: it may capture
    // `this` and copies, as Remove and Keep do with `name`, and not `offer`.
    const FirmwareViewModel::Offer &offer = *m_shown;
    const QString version = offer.version ? offer.version->description() : QString();
    const auto title = [this](const QString &text) { m_column->addWidget(Styles::title(text)); };
    const auto line = [this](const QString &text) { m_column->addWidget(Styles::line(text)); };
    const auto keptNote = [&] {
        if (m_model.keptAfterBackup().contains(m_card.id()))
            line(kKeptCardNote);
    };
    const auto ghost = [this](const QString &text, auto action, const QString &symbol = {},
                              M8ButtonSize size = M8ButtonSize::md) {
        auto *button = new M8GhostButton(text, symbol, size);
        connect(button, &M8GhostButton::clicked, this, action);
        return button;
    };
    const auto primary = [this](const QString &text, const QString &symbol, auto action) {
        auto *button = new M8PrimaryButton(text, symbol, M8ButtonSize::md);
        connect(button, &M8PrimaryButton::clicked, this, action);
        return button;
    };
    const auto notNow = [&] {
        return ghost(QStringLiteral("Not Now"), [this] { m_model.dismissRelease(); });
    };
    const auto doneButton = [&] { return ghost(QStringLiteral("Done"), [this] { done(); }); };

    // There is no default, so a compiler that checks enum switches can report a Kind without an
    // arrangement.
    switch (offer.kind) {
    case Kind::updateViaUSBFirst:
        title(QStringLiteral("Firmware ") + version +
              QStringLiteral(" needs 6.6 or newer on the M8"));
        line(QStringLiteral("Update via USB first \u2014 Dirtywave's instructions"));
        addButtonRow({ghost(
                          QStringLiteral("USB Instructions"),
                          [this] {
                              const QUrl url(kRepositoryPage);
                              // openURL is public and may be replaced with an empty function, and
                              // calling an empty std::function throws.
                              if (url.isValid() && openURL)
                                  openURL(url);
                          },
                          QStringLiteral("arrow.up.right"), M8ButtonSize::sm),
                      notNow()});
        break;
    case Kind::available:
        keptNote();
        title(QStringLiteral("Firmware ") + version + QStringLiteral(" for ") +
              modelLabel(offer.model));
        line(QStringLiteral("From Dirtywave's GitHub, after you accept Dirtywave's EULA"));
        addButtonRow({primary(QStringLiteral("Get Firmware"), QStringLiteral("arrow.down.circle"),
                              [this] { m_model.getFirmware(); }),
                      notNow()});
        break;
    case Kind::downloading:
        m_downloadTitle = Styles::title(downloadingTitle(offer.fraction));
        m_column->addWidget(m_downloadTitle);
        m_progress = new M8ProgressBar(offer.fraction);
        m_progress->setAccessibleName(QStringLiteral("Download"));
        m_column->addWidget(m_progress);
        addButtonRow({ghost(
            QStringLiteral("Cancel"), [this] { m_model.cancelDownload(); }, {}, M8ButtonSize::sm)});
        break;
    case Kind::ready: {
        keptNote();
        title(QStringLiteral("Firmware ") + version + QStringLiteral(" for ") +
              modelLabel(offer.model) + QStringLiteral(" is ready"));
        line(offer.binName);
        // The button and the busy line below are not updated later; refresh() has the same query
        // in its key, so a change of the idle state builds them anew.
        const bool idle = m_model.cards().isCardIdle(m_card);
        auto *copy =
            primary(QStringLiteral("Copy to Card"), QStringLiteral("square.and.arrow.down"),
                    [this] { m_model.copyToCard(m_card); });
        copy->setEnabled(idle);
        QList<QWidget *> buttons{copy};
        if (m_model.needsBackupFirst(m_card))
            buttons.append(ghost(
                QStringLiteral("Back Up First"),
                [this] {
                    if (m_requestBackup)
                        m_requestBackup();
                },
                QStringLiteral("play.fill")));
        buttons.append(notNow());
        addButtonRow(buttons);
        if (!idle)
            line(QStringLiteral("The card is busy \u2014 copy when the backup is done"));
        break;
    }
    case Kind::copied:
    case Kind::alreadyOnCard: {
        const bool copied = offer.kind == Kind::copied;
        title(copied ? QStringLiteral("Firmware copied to the card")
                     : offer.binName + QStringLiteral(" is already on the card"));
        addSteps(copied && offer.highlightSave, offer.binName);
        addButtonRow({primary(QStringLiteral("Eject Card"), QStringLiteral("eject.fill"),
                              [this] { eject(); }),
                      doneButton()});
        break;
    }
    case Kind::conflict:
        title(QStringLiteral("Another ") + offer.binName +
              QStringLiteral(" is on the card \u2014 nothing was changed"));
        addButtonRow({doneButton()});
        break;
    case Kind::failed:
        title(offer.message);
        addButtonRow({doneButton()});
        break;
    case Kind::removeOld:
        title(QStringLiteral("Your M8 runs the new firmware"));
        line(QStringLiteral("Remove ") + offer.binName + QStringLiteral(" from the card?"));
        addButtonRow(
            {ghost(QStringLiteral("Remove"), [this, name = offer.binName] { confirmRemove(name); }),
             ghost(QStringLiteral("Keep"), [this, name = offer.binName] {
                 // The model is not told of this answer, so no signal from it follows. refresh()
                 // is needed here to drop the offer, and the name must be in the set first.
                 m_keptOld.insert(name);
                 refresh();
             })});
        break;
    case Kind::modelNotVerified:
        title(QStringLiteral("New firmware found \u2014 model not verified"));
        line(m_model.settings().identifyM8OnConnect()
                 ? QStringLiteral("Leave USB drive mode once to verify")
                 : QStringLiteral("Turn on Identify M8 when connected in Settings \u203A Advanced "
                                  "to verify"));
        addButtonRow({notNow()});
        break;
    case Kind::copying:
        title(QStringLiteral("Copying firmware \u2014 don't exit USB drive mode"));
        break;
    case Kind::insufficientSpace:
        title(QStringLiteral("Not enough space on the card"));
        addButtonRow({doneButton()});
        break;
    }
    if (m_ejectError)
        m_column->addWidget(Styles::text(*m_ejectError, Styles::small,
                                         [] { return Theme::current().m8Palette().warn; }));
    updateGeometry();
}

// Waits for the eject without blocking the GUI thread. The watcher is a child of the banner, so if
// the banner is destroyed meanwhile, the slot does not run.
void FirmwareBanner::eject()
{
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // The result can still be read below: deleteLater() waits for the event loop, while
        // deleting the watcher here would destroy the sender of the running signal.
        watcher->deleteLater();
        const std::optional<QString> failure = watcher->result();
        if (!failure)
            m_model.clearCardStatus(m_card.id());
        m_ejectError = failure;
        refresh();
    });
    // Set after connecting, so that a future which finishes at once is still noticed.
    watcher->setFuture(m_model.cards().ejectCard(m_card));
}

void FirmwareBanner::done()
{
    // Nothing is refreshed here: the banner changes when the model signals it. The kept mark goes
    // too, or the backup note would return with the next `available` or `ready` offer.
    m_model.clearCardStatus(m_card.id());
    m_model.forgetKeptCard(m_card.id());
}

void FirmwareBanner::showLicence()
{
    const std::optional<FirmwareViewModel::EULARequest> &request = m_model.eulaRequest();
    if (!request) {
        if (m_sheet) {
            // Accept and Decline reach the model from inside the sheet's own signal, and the
            // request may end before that returns, so the sheet is hidden now and deleted later.
            m_sheet->hide();
            m_sheet->deleteLater();
        }
        return;
    }
    // Banners of other cards share the model and get the same signal; asking for an offer leaves
    // the sheet to a banner that has one.
    if (m_sheet || !m_shown)
        return;
    m_sheet = new FirmwareEULASheet(request->text, window());
    connect(m_sheet, &FirmwareEULASheet::accepted, this, [this] { m_model.acceptEULA(); });
    connect(m_sheet, &FirmwareEULASheet::declined, this, [this] { m_model.declineEULA(); });
    m_sheet->show();
}

void FirmwareBanner::confirmRemove(const QString &binName)
{
    confirmFirmwareRemoval(this, m_confirm, m_model, m_card, binName);
}

void FirmwareBanner::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The pen is 1 wide and centred on the path, so half a pixel of inset keeps it inside the
    // widget: at a width of 200 the edges run at 0.5 and 199.5, and the stroke covers 0 to 1 and
    // 199 to 200.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, palette.bg1);
    painter.setPen(QPen(palette.border0, 1));
    painter.drawPath(shape);
}

} // namespace quillo
