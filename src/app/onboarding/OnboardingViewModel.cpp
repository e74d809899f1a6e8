/*
 * Keeps the state of the first-launch setup and changes it through setters that compare first and
 * signal a real difference. Detected cards enter through updateCards(), which settles on one
 * offer; saveName() and skipNaming() close that offer and feed the remembered list back in, so the
 * next card follows. Folder facts are read by a worker and come back through setFolder(), with
 * m_folderGeneration telling late answers from the current one. shouldStart() is static and works
 * from the settings and the disk, before a view model is needed.
 */
#include "app/onboarding/OnboardingViewModel.h"

#include "app/NotificationPermission.h"
#include "backup/BackupOperation.h"
#include "backup/BackupRepository.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/VolumeFacts.h"

namespace quillo {

std::optional<OnboardingViewModel::Step> OnboardingViewModel::stepFromRaw(int raw)
{
    // The range check comes before the cast, so next() and back() can pass a step beyond either
    // end: from connect, 3 + 1 = 4 gives nullopt, and from welcome, 0 - 1 = -1 does too.
    if (raw < 0 || raw >= kStepCount)
        return std::nullopt;
    return static_cast<Step>(raw);
}

OnboardingViewModel::OnboardingViewModel(AppSettings &settings, QObject *parent)
    : OnboardingViewModel(settings, nullptr, parent)
{}

OnboardingViewModel::OnboardingViewModel(AppSettings &settings, NotificationPermission *permission,
                                         QObject *parent)
    : QObject(parent), m_settings(settings),
      m_permission(permission ? permission : new NotificationPermission),
      m_folder{settings.backupBaseURL(), std::nullopt, std::nullopt},
      m_autoBackupOnConnect(settings.autoBackupOnConnect())
{
    // Takes over a permission object passed in as well as one made here, so the caller must not
    // delete it.
    m_permission->setParent(this);
    connect(m_permission, &NotificationPermission::stateChanged, this,
            [this](NotificationState state) {
                // A refresh that finds the state unchanged ends here without a signal.
                if (state == m_notifications)
                    return;
                m_notifications = state;
                Q_EMIT notificationsChanged();
            });
}

OnboardingViewModel::~OnboardingViewModel() = default;

bool OnboardingViewModel::shouldStart(AppSettings &settings,
                                      const std::optional<QString> &defaultFolder)
{
    if (settings.onboardingCompleted())
        return false;
    const QString chosen = settings.backupBaseDirPath();
    const QString folder = defaultFolder.value_or(settings.backupBaseURL());
    // An explicit defaultFolder replaces the settings' folder in this lookup alone; whether a
    // folder was chosen is still read from the settings.
    const bool hasBackups = BackupRepository::containsBackups(folder);
    if (chosen.isEmpty() && !hasBackups)
        return true;
    // Someone with a chosen folder or existing backups is already set up. Storing that makes later
    // calls return at the first check, even if the folder is emptied afterwards.
    settings.setOnboardingCompleted(true);
    return false;
}

OnboardingViewModel::FolderInfo OnboardingViewModel::folderInfo(const QString &path,
                                                                std::stop_token stop)
{
    // The backup folder may not have been created yet, so the volume is asked through an ancestor
    // that exists, while the result keeps the requested path.
    const QString existing = VolumeFacts::nearestExistingFolder(path);
    return {path, BackupOperation::availableCapacity(existing),
            VolumeFacts::isInternal(existing, std::move(stop))};
}

void OnboardingViewModel::next()
{
    if (const auto later = stepFromRaw(static_cast<int>(m_step) + 1)) {
        m_step = *later;
        Q_EMIT stepChanged();
    }
}

void OnboardingViewModel::back()
{
    if (const auto earlier = stepFromRaw(static_cast<int>(m_step) - 1)) {
        m_step = *earlier;
        Q_EMIT stepChanged();
    }
}

void OnboardingViewModel::refreshNotifications()
{
    m_permission->refresh();
}

void OnboardingViewModel::setFolder(const FolderInfo &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT folderChanged();
}

void OnboardingViewModel::refreshFolder()
{
    const QString path = m_settings.backupBaseURL();
    // Numbers this refresh. If refresh 1 is still reading when refresh 2 starts, the counter is 2
    // and the answer carrying 1 is dropped below.
    const quint64 generation = ++m_folderGeneration;
    // Facts of another folder must not stand beside the new path, so they are cleared at once.
    // With an unchanged path the old facts stay until the new ones arrive.
    if (path != m_folder.path)
        setFolder({path, std::nullopt, std::nullopt});
    m_workers.run(
        [path](std::stop_token stop) -> std::optional<FolderInfo> {
            try {
                return folderInfo(path, stop);
            } catch (const Cancelled &) {
                // A cancelled read becomes an empty answer, which the receiving lambda ignores, so
                // the folder shown keeps its state.
                return std::nullopt;
            }
        },
        [this, generation](const std::optional<FolderInfo> &info) {
            if (info && generation == m_folderGeneration)
                setFolder(*info);
        });
}

void OnboardingViewModel::setAutoBackupOnConnect(bool on)
{
    if (on == m_autoBackupOnConnect)
        return;
    m_autoBackupOnConnect = on;
    Q_EMIT autoBackupOnConnectChanged();
}

void OnboardingViewModel::setNameDraft(const QString &text)
{
    if (text == m_nameDraft)
        return;
    m_nameDraft = text;
    Q_EMIT nameDraftChanged();
}

void OnboardingViewModel::setNaming(const std::optional<SDCard> &card)
{
    if (card == m_naming)
        return;
    m_naming = card;
    Q_EMIT namingChanged();
}

void OnboardingViewModel::updateCards(const QList<SDCard> &cards)
{
    if (m_naming) {
        for (const SDCard &card : cards)
            if (card.diskUtilUUID == m_naming->diskUtilUUID)
                return;
    }
    std::optional<SDCard> offer;
    const QMap<QString, QString> labels = m_settings.backupSetLabels();
    for (const SDCard &card : cards) {
        // Naming and skipping are remembered by disk UUID, labels by set folder name; a card must
        // pass both lookups to be offered.
        if (card.kind != SDCard::Kind::m8 || m_named.contains(card.diskUtilUUID) ||
            m_skipped.contains(card.diskUtilUUID) || !labels.value(card.setFolderName()).isEmpty())
            continue;
        offer = card;
        break;
    }
    const auto uuidOf = [](const std::optional<SDCard> &card) {
        return card ? std::optional<QString>(card->diskUtilUUID) : std::nullopt;
    };
    // A draft belongs to one card. It is cleared before the new offer is announced, so listeners
    // to namingChanged don't find the previous card's text.
    if (uuidOf(offer) != uuidOf(m_naming))
        setNameDraft(QString());
    setNaming(offer);
    m_lastCards = cards;
}

void OnboardingViewModel::saveName()
{
    if (!m_naming)
        return;
    const std::optional<QString> label = AppSettings::normalizedLabel(m_nameDraft);
    if (!label)
        return;
    // The whole map is read, extended and written back, which keeps the labels of other cards.
    QMap<QString, QString> labels = m_settings.backupSetLabels();
    labels.insert(m_naming->setFolderName(), *label);
    m_settings.setBackupSetLabels(labels);
    m_named.insert(m_naming->diskUtilUUID);
    Q_EMIT namedChanged();
    // The offer must be withdrawn before updateCards() runs: the card is still in m_lastCards, and
    // an open offer found in the list makes that method return early.
    setNaming(std::nullopt);
    setNameDraft(QString());
    updateCards(m_lastCards);
}

void OnboardingViewModel::skipNaming()
{
    if (!m_naming)
        return;
    m_settings.dismissCardNaming(m_naming->setFolderName());
    // Keeps updateCards() below from choosing the same card again, since a skipped card gets no
    // label.
    m_skipped.insert(m_naming->diskUtilUUID);
    setNaming(std::nullopt);
    setNameDraft(QString());
    updateCards(m_lastCards);
}

} // namespace quillo
