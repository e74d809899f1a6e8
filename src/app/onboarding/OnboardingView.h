#pragma once

#include "app/onboarding/OnboardingViewModel.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

struct AppServices;
class LineText;
class M8Badge;
class M8GhostButton;
class M8PrimaryButton;
class M8TextButton;
class M8TextField;
class M8WizardStepper;
class SDCardIcon;

// The first-launch walk-through in the main window: a top bar, the title with a step indicator,
// the current step (welcome, backup folder, notifications, connecting the M8 with the naming of
// new cards) and a footer with the navigation. Emits finished() when the user completes or
// skips it, after storing the auto-backup choice and marking onboarding completed. GUI thread.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingView(AppServices &services, QWidget *parent = nullptr);
    // Over a given model (taken over), for a model with its own notification bus.
    OnboardingView(AppServices &services, OnboardingViewModel *model, QWidget *parent = nullptr);
    ~OnboardingView() override;

    OnboardingViewModel &model() const { return *m_model; }

    // Stores the auto-backup choice, marks onboarding completed and emits finished().
    void finish();
    // Lets the user pick the backup folder, then reads the folder's facts again.
    void chooseFolder();

    // The footer's step counter text, "STEP 1 / 4" to "STEP 4 / 4".
    static QString stepCounterText(OnboardingViewModel::Step step);
    // The connect step's status: "WAITING FOR M8…", or "M8 DETECTED · " and the card's label
    // or volume name in capitals.
    static QString cardStatusText(const std::optional<SDCard> &card, const AppSettings &settings);
    // The free space as the folder step shows it; "—" when unknown.
    static QString freeSpaceText(const std::optional<qint64> &bytes);

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildFrame();
    void showStep();
    void updateFooter();
    void clearStepConnections();

    QWidget *buildWelcome();
    QWidget *buildFolder();
    QWidget *buildNotifications();
    QWidget *buildConnect();
    void fillNotificationState(QBoxLayout *row);
    void updateConnectStatus();
    void updateNamingForm();
    // The step's prompt, its first stop, reads `facts` (what the step shows beside it) after
    // what it says.
    void tellFacts(const QStringList &facts);

    AppServices &m_services;
    OnboardingViewModel *m_model;

    M8WizardStepper *m_stepper = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_stepContent; // the page in the scroll area
    QHBoxLayout *m_stepRow = nullptr;
    QPointer<QWidget> m_step; // the step shown on it
    M8GhostButton *m_back = nullptr;
    LineText *m_counter = nullptr;
    M8GhostButton *m_skip = nullptr;
    M8PrimaryButton *m_next = nullptr;
    M8PrimaryButton *m_finish = nullptr;

    // Widgets of the step on screen.
    QPointer<QWidget> m_prompt;
    QString m_promptName; // its name without the facts
    QPointer<SDCardIcon> m_cardIcon;
    QPointer<M8Badge> m_cardStatus;
    QPointer<QWidget> m_namingPanel;
    QPointer<QVBoxLayout> m_connectColumn;
    QPointer<M8PrimaryButton> m_saveName;
    QPointer<M8TextField> m_nameField;
    QList<QMetaObject::Connection> m_stepConnections;
    // The name field took the Return key that is on its way up to us.
    bool m_nameSubmitted = false;
};

} // namespace quillo
