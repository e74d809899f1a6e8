/*
 * Keeps one tray menu in step with the card and remote models. Change signals end in
 * modelChanged(), which arms a one-shot timer; its timeout takes a snapshot of the models as a
 * MenuInput, menuItems() turns that into lines, and showItems() writes them into the menu.
 * menuItems() and the text functions are static and work from their arguments, so they need
 * neither a tray nor live models. setModels() has to come before install(), which connects to the
 * models held at that moment and builds the first menu from them.
 */
#include "app/StatusBarController.h"

#include "core/AppSettings.h"
#include "core/CountText.h"
#include "design/components/SDCardIcon.h"
#include "design/windows/MainWindowPresenter.h"
#include "remote/M8RemoteViewModel.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <algorithm>

namespace quillo {

StatusBarController::StatusBarController(QObject *parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_throttle.setSingleShot(true);
    // The timer is not restarted while it runs: changes at 0, 300 and 900 ms lead to one rebuild
    // at about 1000 ms. Restarting it on each change would put the rebuild off for as long as
    // changes keep coming.
    m_throttle.setInterval(kRebuildIntervalMs);
    connect(&m_throttle, &QTimer::timeout, this, &StatusBarController::rebuildMenu);
}

StatusBarController::~StatusBarController()
{
    // Members are destroyed before QObject children, so without this call the tray item would
    // outlive the menu it points to.
    remove();
}

void StatusBarController::setModels(CardRegistry *cards, M8RemoteViewModel *remote)
{
    // Both models are held through QPointer and not owned; one that is destroyed elsewhere reads
    // as null. Connections already made stay with the earlier models until remove() and install()
    // run again.
    m_cards = cards;
    m_remote = remote;
}

void StatusBarController::install()
{
    if (m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(trayIcon(), this);
    m_tray->setToolTip(QStringLiteral("Quillo"));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [](QSystemTrayIcon::ActivationReason reason) {
                // The context menu opens by itself; every other click toggles.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    MainWindowPresenter::toggleMainWindow();
            });
    // rebuildMenu() returns early without m_tray, so the tray item has to exist before this call.
    rebuildMenu();
    m_tray->setContextMenu(m_menu.get());
    follow();
    m_tray->show();
}

void StatusBarController::remove()
{
    for (const QMetaObject::Connection &c : std::as_const(m_subscription))
        disconnect(c);
    // With the list emptied, a later install() can follow the models again without connecting
    // twice.
    m_subscription.clear();
    m_throttle.stop();
    if (m_tray) {
        m_tray->hide();
        // The menu belongs to m_menu and lives on after the tray item, so it is detached before
        // the item is deleted.
        m_tray->setContextMenu(nullptr);
        delete m_tray;
        m_tray = nullptr;
    }
}

bool StatusBarController::isInstalled() const
{
    return m_tray != nullptr;
}

void StatusBarController::follow()
{
    // Without a card registry the remote model is not followed either, in line with rebuildMenu(),
    // which builds nothing in that case.
    if (!m_cards)
        return;
    CardRegistry *cards = m_cards;
    m_subscription += connect(cards, &CardRegistry::detectedCardsChanged, this,
                              &StatusBarController::modelChanged);
    // The two signals have the same signature, which the braced list needs to deduce a single
    // pointer type.
    for (auto signal : {&CardRegistry::cardStateChanged, &CardRegistry::cardBackupInfoChanged})
        m_subscription += connect(cards, signal, this, &StatusBarController::modelChanged);
    m_subscription +=
        connect(&cards->settings(), &AppSettings::settingChanged, this, [this](const QString &key) {
            // Of the settings, only the set labels feed the menu through currentInput(), so
            // changes to other keys cause no rebuild.
            if (key == AppSettings::kBackupSetLabelsKey)
                modelChanged();
        });
    if (M8RemoteViewModel *remote = m_remote) {
        m_subscription += connect(remote, &M8RemoteViewModel::stateChanged, this,
                                  &StatusBarController::modelChanged);
        m_subscription += connect(remote, &M8RemoteViewModel::audioChanged, this,
                                  &StatusBarController::modelChanged);
    }
}

void StatusBarController::modelChanged()
{
    // The first change of a quiet second arms the timer; the rebuild then reads the latest state.
    if (!m_throttle.isActive())
        m_throttle.start();
}

// m_cards must be set; rebuildMenu() checks it before calling. m_remote may be null, which leaves
// both optionals empty and so removes the link and audio lines.
StatusBarController::MenuInput StatusBarController::currentInput() const
{
    MenuInput input;
    if (m_remote) {
        input.remoteState = m_remote->state();
        input.audio = m_remote->audio();
    }
    input.cards = m_cards->detectedCards();
    for (const auto &[id, card] : m_cards->sessions()) {
        if (card->storedState())
            input.cardStates.insert(id, *card->storedState());
        if (card->backupInfo())
            input.cardBackupInfo.insert(id, *card->backupInfo());
    }
    input.labels = m_cards->settings().backupSetLabels();
    return input;
}

void StatusBarController::rebuildMenu()
{
    if (!m_tray || !m_cards)
        return;
    ++m_rebuilds;
    // Updated in place: the tray keeps the one menu it was given.
    showItems(*m_menu, menuItems(currentInput()));
}

void StatusBarController::showItems(QMenu &menu, const QList<MenuItem> &items)
{
    const QList<QAction *> actions = menu.actions();
    const bool sameLines = actions.size() == items.size() &&
                           std::equal(items.begin(), items.end(), actions.begin(),
                                      [](const MenuItem &item, QAction *a) {
                                          // A separator made by addSeparator() carries no data, so
                                          // toInt() gives 0. That is the value of Action::none,
                                          // which a default MenuItem holds, and the two match.
                                          return item.isSeparator() == a->isSeparator() &&
                                                 int(item.action) == a->data().toInt();
                                      });
    // A card that goes from "Idle" to "Backing up…" takes this path and keeps its actions, so a
    // menu that is open is not emptied under the pointer. The connections stay right because each
    // position still has the same action. A new card or backup line changes the count and leads to
    // the rebuild below.
    if (sameLines) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].isSeparator())
                continue;
            actions[i]->setText(items[i].text);
            actions[i]->setEnabled(items[i].enabled);
        }
        return;
    }
    // clear() deletes the actions the menu owns and their connections with them, so the new ones
    // are connected from scratch.
    menu.clear();
    for (const MenuItem &item : items) {
        if (item.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(item.text);
        action->setEnabled(item.enabled);
        action->setData(int(item.action));
        switch (item.action) {
        case MenuItem::Action::none:
            break;
        case MenuItem::Action::stopRemoteAudio:
            connect(action, &QAction::triggered, this, &StatusBarController::stopRemoteAudio);
            break;
        case MenuItem::Action::openMainWindow:
            connect(action, &QAction::triggered, this, &StatusBarController::openMainWindow);
            break;
        case MenuItem::Action::quit:
            connect(action, &QAction::triggered, this, &StatusBarController::quitRequested);
            break;
        }
    }
}

QList<StatusBarController::MenuItem> StatusBarController::menuItems(const MenuInput &input)
{
    using Action = MenuItem::Action;
    QList<MenuItem> items;
    bool linkLine = false;
    if (input.remoteState) {
        // An empty text would turn the line into a separator, so a state without wording adds no
        // line at all.
        if (const QString text = linkText(*input.remoteState); !text.isEmpty()) {
            items += MenuItem{text, false, Action::none};
            linkLine = true;
        }
    }
    if (input.audio) {
        if (const QString text = audioText(*input.audio); !text.isEmpty()) {
            items += MenuItem{text, false, Action::none};
            // Each audio state that has a text brings this entry, failures included; only an empty
            // audio text leaves it out.
            items += MenuItem{QStringLiteral("Stop M8 Audio"), true, Action::stopRemoteAudio};
        }
    }
    if (input.cards.isEmpty()) {
        // With no cards, a link line such as "M8 on USB — connection lost" already tells of an M8,
        // and this text would contradict it.
        if (!linkLine)
            items += MenuItem{QStringLiteral("No M8 detected"), false, Action::none};
    }
    for (const SDCard &card : input.cards) {
        QString text = AppSettings::cardName(card, input.labels);
        if (card.kind == SDCard::Kind::other)
            text += QStringLiteral(" (other card)");
        text += QStringLiteral(" \u2014 ") + stateWord(input.cardStates.value(card.diskUtilUUID));
        items += MenuItem{text, false, Action::none};
        // Looking the entry up instead of using value() tells a card without backup info, which
        // gets no line, from one whose info counts zero versions.
        if (const auto info = input.cardBackupInfo.constFind(card.diskUtilUUID);
            info != input.cardBackupInfo.constEnd())
            items +=
                MenuItem{QStringLiteral("  ") + countText(info->versions, QStringLiteral("backup")),
                         false, Action::none};
    }
    // A default MenuItem has an empty text and therefore is a separator.
    items += MenuItem{};
    items += MenuItem{QStringLiteral("Open Main Window"), true, Action::openMainWindow};
    items += MenuItem{};
    items += MenuItem{QStringLiteral("Quit Quillo"), true, Action::quit};
    return items;
}

QString StatusBarController::linkText(const M8RemoteState &state)
{
    using Kind = M8RemoteState::Kind;
    // There is no default label, so compiler warnings can point out a kind added later; the return
    // after the switch covers a value that matches no case.
    switch (state.kind) {
    case Kind::diskMode:
        return QStringLiteral("M8 in USB drive mode");
    case Kind::lost:
        return QStringLiteral("M8 on USB \u2014 connection lost");
    case Kind::noM8:
        return {};
    case Kind::ready:
        return QStringLiteral("M8 on USB \u2014 Remote ready");
    case Kind::connecting:
        return QStringLiteral("M8 on USB \u2014 Remote connecting\u2026");
    case Kind::live:
        return QStringLiteral("M8 on USB \u2014 Remote live");
    case Kind::portBusy:
        return QStringLiteral("M8 on USB \u2014 port in use by another app");
    case Kind::portGone:
        return QStringLiteral("M8 on USB \u2014 reconnecting\u2026");
    }
    return {};
}

QString StatusBarController::audioText(const M8AudioStatus &status)
{
    using Kind = M8AudioStatus::Kind;
    switch (status.kind) {
    case Kind::off:
        return {};
    case Kind::starting:
        return QStringLiteral("M8 audio starting\u2026");
    case Kind::playing:
        return QStringLiteral("M8 audio playing");
    case Kind::micDenied:
        return QStringLiteral("M8 audio: microphone access denied");
    case Kind::deviceNotFound:
        return QStringLiteral("M8 audio: device not found");
    case Kind::outputIsM8:
        return QStringLiteral("M8 audio: the output is the M8");
    case Kind::failed:
        return QStringLiteral("M8 audio failed");
    }
    return {};
}

QString StatusBarController::stateWord(const CardState &state)
{
    using Kind = CardState::Kind;
    switch (state.kind) {
    case Kind::success:
        return QStringLiteral("Done");
    case Kind::failed:
        return QStringLiteral("Failed");
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    case Kind::autoBackupCountdown:
        return QStringLiteral("Auto-backup pending");
    case Kind::idle:
        return QStringLiteral("Idle");
    case Kind::confirming:
        return QStringLiteral("Pending");
    case Kind::running:
        return QStringLiteral("Backing up\u2026");
    }
    // Falls back to the idle wording so that a card line does not end in a bare dash.
    return QStringLiteral("Idle");
}

QIcon StatusBarController::trayIcon()
{
    QIcon icon;
    const QPainterPath outline = SDCardBodyShape::path();
    const QRectF bounds = outline.boundingRect();
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fits the height and leaves one pixel free above and below: at side 16, an outline 28
        // units high gets the scale 14 / 28 = 0.5.
        const double scale = (side - 2) / bounds.height();
        // The shift is in pixels because it is set before the scaling. It centres the outline
        // across the width and cancels the offset of its own bounds.
        painter.translate((side - bounds.width() * scale) / 2 - bounds.left() * scale,
                          1 - bounds.top() * scale);
        // From here on lengths are in outline units and the pen is scaled too. Dividing the rim's
        // width by the scale keeps it at 1.5 pixels in each size.
        painter.scale(scale, scale);
        // A light card with a dark rim reads on dark and on light panels alike.
        painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5 / scale));
        painter.setBrush(QColor(0xE8, 0xE8, 0xE8));
        painter.drawPath(outline);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x20, 0x20, 0x20));
        for (const QRectF &contact : SDCardIcon::contactRects())
            painter.drawRect(contact);
        // The painter has to let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void StatusBarController::openMainWindow()
{
    MainWindowPresenter::showMainWindow();
}

void StatusBarController::stopRemoteAudio()
{
    M8RemoteViewModel *remote = m_remote;
    // The menu can still show this action after the remote model is gone, since its destruction
    // starts no rebuild.
    if (!remote)
        return;
    // The setting and the monitor's wanted flag go off before the I/O is stopped, so the request
    // is withdrawn by the time the sound ends.
    remote->settings().setRemoteAudioOn(false);
    M8AudioMonitor &monitor = remote->audioMonitor();
    monitor.setWanted(false);
    monitor.stopIO();
}

} // namespace quillo
