#pragma once

#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "restore/RestoreViewModel.h"
#include "restore/ui/KeptNewerList.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quillo {

class LogView;
class M8GhostButton;
class M8PrimaryButton;

// The restore wizard's result page: complete, nothing restored, failed (with the error's text; a
// cancelled run is one) or refused access (the side's title and what to check), the files kept
// because they are newer on the card (success only), the log, Close and Eject, and the last
// failed eject's message. The tab keeps that message: it passes it in and hears of new ones.
// Eject is off while the page's eject runs. GUI thread.
class StepDone : public QWidget
{
    Q_OBJECT

public:
    enum class Variant { complete, nothingRestored, failed, accessDenied };

    StepDone(RestoreViewModel &vm, RestoreViewModel::Outcome result,
             const std::optional<QString> &ejectError, QWidget *parent = nullptr);

    static Variant variant(const RestoreViewModel::Outcome &result, bool restoredNothing);

    Variant shownVariant() const { return m_variant; }
    // Title and explanation as shown.
    QString title() const;
    QString explanation() const;
    KeptNewerList *keptNewer() const { return m_keptNewer; }
    LogView *log() const { return m_log; }
    // The outcome's heading, the page's first stop.
    LineText *heading() const { return m_heading; }
    M8PrimaryButton *closeButton() const { return m_close; }
    M8GhostButton *ejectButton() const { return m_eject; }
    // The "!" line's message; nothing while it is hidden.
    std::optional<QString> ejectError() const { return m_ejectError; }
    // The block around the heading, which tells the outcome as it appears.
    M8Announcement *outcomeBlock() const { return m_outcomeBlock; }
    // Before it shows: the focus lands on the heading, which reads the outcome; its appearance
    // is not told as well.
    void readOutcomeByFocus();

Q_SIGNALS:
    // An eject from this page failed with `message`; the page shows it too.
    void ejectFailed(const QString &message);

private:
    void sync();
    void eject();
    // The answer to this page's eject; answers to ejects it did not start are not its own.
    void ejectFinished(const std::optional<QString> &message);
    void showEjectError();

    RestoreViewModel &m_vm;
    RestoreViewModel::Outcome m_result;
    std::optional<QString> m_ejectError;
    bool m_ejecting = false;
    Variant m_variant = Variant::complete;
    QString m_title;
    QString m_explanation;

    QVBoxLayout *m_outcome = nullptr;
    QPointer<M8Announcement> m_outcomeBlock;
    // What the block shows; the same is not built (nor told) again.
    QStringList m_shownOutcome;
    QString m_toldOutcome;
    bool m_readByFocus = false;
    QPointer<KeptNewerList> m_keptNewer;
    QPointer<LineText> m_heading;
    LogView *m_log = nullptr;
    M8PrimaryButton *m_close = nullptr;
    M8GhostButton *m_eject = nullptr;
    QWidget *m_ejectLine = nullptr;
    LineText *m_ejectMessage = nullptr;
};

} // namespace quillo
