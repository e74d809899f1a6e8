/*
 * Runs a four-step setup wizard inside a frame of top bar, step indicator, scroll area and footer
 * that is built once. The footer buttons and the Return key ask the model to move; its stepChanged
 * signal leads to showStep(), which builds the new step's widgets, hands the focus over and drops
 * the old ones. Steps keep themselves current through connections to the model, the card registry
 * and the settings, collected in one list that has to be cleared before the next step is built.
 * Changing facts also go into the accessible name of the step's prompt, through tellFacts().
 * Leaving by Finish, Skip Setup or Return ends in finish(), which stores the settings before it
 * emits finished().
 */
#include "app/onboarding/OnboardingView.h"

#include "app/AppServices.h"
#include "app/BackupFolderChooser.h"
#include "app/NotificationPermission.h"
#include "backup/ui/BackupCardTexts.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/FileSizeText.h"
#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LCDPanel.h"
#include "design/components/M8Label.h"
#include "design/components/M8Mark.h"
#include "design/components/M8MetaBlock.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8TextField.h"
#include "design/components/M8Toggle.h"
#include "design/components/M8WizardStepper.h"
#include "design/components/PaletteBand.h"
#include "design/components/SDCardIcon.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace quillo {

namespace {

// Takes the font by value, so the caller's font keeps its spacing. AbsoluteSpacing adds a fixed
// distance between letters whatever the font size, where PercentageSpacing would scale with it.
QFont tracked(QFont font, double tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The order matters: stepPrompt() looks up a title here by the step's integer value, and
// showStep() passes the same number to the stepper. An entry out of place would announce one step
// under another's title.
const QList<M8WizardStep> &wizardSteps()
{
    static const QList<M8WizardStep> steps{
        {QStringLiteral("welcome"), QStringLiteral("Welcome"), QStringLiteral("01")},
        {QStringLiteral("folder"), QStringLiteral("Folder"), QStringLiteral("02")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"), QStringLiteral("03")},
        {QStringLiteral("connect"), QStringLiteral("Connect"), QStringLiteral("04")},
    };
    return steps;
}

// The colour comes as a pointer to a palette member, not as a colour, and is looked up in the
// palette when the function runs. A colour passed by value would stay that of the theme in use
// when the text was made.
WrappedText *bodyText(const QString &text, QColor M8Theme::Palette::*colour, double lineSpacing = 0)
{
    return new WrappedText(text, {[] { return m8Typography().bodyFont(); },
                                  [colour] { return m8Palette().*colour; }, lineSpacing});
}

// The holder is returned without a parent; the layout makes the widgets its children, so they are
// deleted with it. Left alignment keeps each widget at its own width instead of stretching it
// across the column.
QWidget *column(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignLeft);
    return holder;
}

// What a reader hears as a step shows, in the name of its first stop: where the step is, its
// title and what it says.
QString spokenStep(OnboardingViewModel::Step step, const QString &title, const QStringList &text)
{
    // The title is filled in last and the text is appended after the arg() calls, so a percent
    // sign in either stays as it is. For the second step this gives "Step 2 of 4: Folder. "
    // followed by the sentences, joined by spaces.
    return QStringLiteral("Step %1 of %2: %3. ")
               .arg(static_cast<int>(step) + 1)
               .arg(OnboardingViewModel::kStepCount)
               .arg(title) +
           text.join(u' ');
}

// The step's prompt as its first stop, named with the step's title and `more` after the prompt.
M8Prompt *stepPrompt(OnboardingViewModel::Step step, const QString &text,
                     const QStringList &more = {})
{
    auto *prompt = new M8Prompt(text);
    prompt->setTabStop(true);
    // This name holds just the fixed sentences. Builders copy it to m_promptName, and tellFacts()
    // later replaces the whole name with that copy plus the current facts.
    prompt->setAccessibleName(
        spokenStep(step, wizardSteps().at(static_cast<int>(step)).label, QStringList{text} + more));
    return prompt;
}

// Can be called again and again on the same widget: the effect from the first call is found and
// just gets a new opacity. The widget owns its effect, and installing another would delete the one
// before.
void dim(QWidget *widget, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

// The model starts without a parent; the constructor this delegates to takes it over.
OnboardingView::OnboardingView(AppServices &services, QWidget *parent)
    : OnboardingView(services, new OnboardingViewModel(services.settings), parent)
{}

OnboardingView::OnboardingView(AppServices &services, OnboardingViewModel *model, QWidget *parent)
    : QWidget(parent), m_services(services), m_model(model)
{
    // From here the view owns the model and deletes it with its other children, so a caller who
    // passes one in must not delete it too.
    m_model->setParent(this);
    // It takes the focus when it shows and when clicked, so Return works; it only holds the
    // controls, so Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    // Has to come before showStep(), which uses the stepper, the scroll area and the footer
    // buttons without checking them for null.
    buildFrame();
    connect(m_model, &OnboardingViewModel::stepChanged, this, &OnboardingView::showStep);
    // update() has several overloads, so qOverload picks the one without arguments. A repaint is
    // enough for the background, as paintEvent() reads the palette anew each time.
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // The signal reports only changes made after the connection, so the first step is shown by a
    // direct call.
    showStep();
}

OnboardingView::~OnboardingView()
{
    // The model and the child widgets are deleted by the base class, after this class's own
    // members are gone. Step handlers that capture this while hanging on one of those objects
    // would stay connected until then and could run on a view already half destroyed.
    clearStepConnections();
}

QString OnboardingView::stepCounterText(OnboardingViewModel::Step step)
{
    // The enum counts from zero and the display from one: a step with the value 1 gives "STEP 2 /
    // 4".
    return QStringLiteral("STEP %1 / %2")
        .arg(static_cast<int>(step) + 1)
        .arg(OnboardingViewModel::kStepCount);
}

QString OnboardingView::cardStatusText(const std::optional<SDCard> &card,
                                       const AppSettings &settings)
{
    if (!card)
        return QStringLiteral("WAITING FOR M8…");
    // The name is looked up at each call, so a changed label shows as soon as the text is asked
    // for again. A card named "Live set" gives "M8 DETECTED · LIVE SET".
    const QString name = settings.cardName(*card);
    return QStringLiteral("M8 DETECTED · ") + name.toUpper();
}

QString OnboardingView::freeSpaceText(const std::optional<qint64> &bytes)
{
    // An empty value means unknown. A known value of zero bytes is not empty and goes on to
    // fileSizeText(), so a full disk is not shown as a dash.
    if (!bytes)
        return QStringLiteral("—");
    return fileSizeText(*bytes);
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m8Palette().bg0);
}

// Called once, from the constructor. What depends on the step is left blank or undecided here:
// showStep() fills the scroll area and updateFooter() sets the counter and picks the buttons.
void OnboardingView::buildFrame()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar (the window manager draws the window's buttons, so no room is kept for them).
    auto *topBar = new PaletteBand(nullptr, true);
    topBar->setFixedHeight(44);
    auto *topRow = new QHBoxLayout(topBar);
    topRow->setContentsMargins(14, 0, 14, 1);
    topRow->setSpacing(8);
    topRow->addWidget(new M8Mark(18), 0, Qt::AlignVCenter);
    topRow->addWidget(
        new LineText(QStringLiteral("QUILLO"),
                     {[] {
                          return tracked(m8Typography().font(M8Theme::TextRole::title, QFont::Bold),
                                         1.5);
                      },
                      [] { return m8Palette().ink0; }}),
        0, Qt::AlignVCenter);
    topRow->addStretch(1);
    root->addWidget(topBar);

    // Title and step indicator.
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 18, 24, 16);
    titleRow->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new M8Label(QStringLiteral("First launch"), true), 0, Qt::AlignLeft);
    // The view itself takes the focus (Return works from the start): it reads as its title.
    setAccessibleName(QStringLiteral("Set up Quillo"));
    // Shows the accessible name just set, so the title on screen and the spoken one are the same
    // string. Setting the name later would leave this line empty.
    titles->addWidget(
        new LineText(
            accessibleName(),
            {[] { return m8Typography().font(M8Theme::TextRole::display, QFont::ExtraBold); },
             [] { return m8Palette().ink0; }}),
        0, Qt::AlignLeft);
    titleRow->addLayout(titles);
    titleRow->addStretch(1);
    m_stepper = new M8WizardStepper;
    m_stepper->setSteps(wizardSteps());
    m_stepper->setAttribute(Qt::WA_TransparentForMouseEvents); // shows progress, offers no jumps
    m_stepper->setFocusPolicy(Qt::NoFocus);
    // Nor does Tab stop on its steps: each step's prompt reads where the step is.
    for (int i = 0; M8PressableButton *step = m_stepper->stepButton(i); ++i)
        step->setFocusPolicy(Qt::NoFocus);
    titleRow->addWidget(m_stepper, 0, Qt::AlignBottom);
    root->addLayout(titleRow);
    root->addWidget(PaletteBand::rule());

    // The step area.
    m_scroll = new ScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    holdControlsOnly(*m_scroll);
    // The page is resized to the width of the viewport, which lets wrapped text reflow with the
    // window. That is also why the horizontal scroll bar can be off: steps grow downwards.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the scroll area nor its viewport fills its background, so the colour painted by
    // paintEvent() is seen behind the step.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    root->addWidget(m_scroll, 1);
    root->addWidget(PaletteBand::rule());

    // Footer.
    auto *footer = new PaletteBand(&M8Theme::Palette::bg1, false);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 12, 24, 12);
    footerRow->setSpacing(12);
    m_back = new M8GhostButton(QStringLiteral("← Back"));
    // The buttons for Back and Next change the model alone. The view follows through stepChanged,
    // so a step changed from elsewhere through the model is shown in the same way.
    connect(m_back, &M8GhostButton::clicked, m_model, &OnboardingViewModel::back);
    footerRow->addWidget(m_back, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    m_counter = new LineText(QString(), {[] {
                                             return m8Typography().monoFont(
                                                 M8Theme::baseSize(M8Theme::TextRole::caption),
                                                 QFont::Bold);
                                         },
                                         [] { return m8Palette().ink2; }});
    footerRow->addWidget(m_counter, 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    m_skip = new M8GhostButton(QStringLiteral("Skip Setup"));
    // Skipping takes the same path as finishing: it too stores the auto-backup choice and marks
    // onboarding completed.
    connect(m_skip, &M8GhostButton::clicked, this, &OnboardingView::finish);
    footerRow->addWidget(m_skip, 0, Qt::AlignVCenter);
    // Next and Finish share the right end of the footer. updateFooter() shows one of them at a
    // time, Finish on the last step and Next on the others.
    m_next = new M8PrimaryButton(QStringLiteral("Next →"));
    connect(m_next, &M8PrimaryButton::clicked, m_model, &OnboardingViewModel::next);
    footerRow->addWidget(m_next, 0, Qt::AlignVCenter);
    m_finish = new M8PrimaryButton(QStringLiteral("Finish"));
    connect(m_finish, &M8PrimaryButton::clicked, this, &OnboardingView::finish);
    footerRow->addWidget(m_finish, 0, Qt::AlignVCenter);
    root->addWidget(footer);
}

void OnboardingView::clearStepConnections()
{
    // Disconnecting by handle ends just the connections a step has made and leaves the view's own,
    // such as stepChanged, in place. A handle whose sender or receiver is already gone does no
    // harm. as_const keeps the loop from copying the list.
    for (const QMetaObject::Connection &connection : std::as_const(m_stepConnections))
        disconnect(connection);
    m_stepConnections.clear();
}

void OnboardingView::showStep()
{
    // Leaving a step ends what it started; the new one starts afresh.
    clearStepConnections();
    // The view or a control of it had the focus: it goes to the new step's first stop, whose
    // name reads the step (Return goes on walking the steps from there).
    const QWidget *focused = QApplication::focusWidget();
    // Read before anything is built or hidden, since both can move the focus. When the focus is
    // outside the view, for instance in another window, the step changes without taking it.
    const bool focusInView = focused && (focused == this || isAncestorOf(focused));

    QWidget *content = nullptr;
    // The welcome step sets no prompt, so the null stays and tellFacts() does nothing there. The
    // old prompt lives on until its deferred deletion and would otherwise still be given facts.
    m_prompt = nullptr;
    switch (m_model->step()) {
    case OnboardingViewModel::Step::welcome:
        content = buildWelcome();
        break;
    case OnboardingViewModel::Step::folder:
        content = buildFolder();
        break;
    case OnboardingViewModel::Step::notifications:
        content = buildNotifications();
        break;
    case OnboardingViewModel::Step::connect:
        content = buildConnect();
        break;
    }
    // Goes for each step alike, whichever builder made it.
    content->setMaximumWidth(640);

    // The step keeps to the left, at most 640 wide; a row gives it its real width so that
    // wrapped text is measured at the width it gets. The page stays; its step changes.
    if (!m_stepContent) {
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(24, 24, 24, 24);
        m_stepRow = new QHBoxLayout;
        // The step is inserted before this spacer with a stretch of 1, so it takes the room first
        // and the spacer gets the rest. On a page 1000 wide the margins leave 952: the step gets
        // 640 and the spacer 312.
        m_stepRow->addStretch(0);
        pageColumn->addLayout(m_stepRow);
        pageColumn->addStretch(1);
        // Its height comes from its width alone (wrapped text would otherwise ask for the
        // height of one word a line).
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        m_stepContent = page;
        m_scroll->setWidget(page);
        page->setAutoFillBackground(false); // the view's own background shows through
    }
    // Null the first time, when there is no earlier step to remove.
    QPointer<QWidget> old = m_step;
    m_step = content;
    m_stepRow->insertWidget(0, content, 1);
    content->show();
    // The scroll area and its page are reused, so without this a new step would open at the place
    // to which the last one was scrolled.
    m_scroll->verticalScrollBar()->setValue(0);

    m_stepper->setCurrent(static_cast<int>(m_model->step()));
    // Straight from the old step to the new one, before the old one goes and before the
    // footer hides or disables the button that had it.
    const bool moved = focusInView && KeyboardFocus::moveInto(*content);
    updateFooter();
    // Needed when the new step has nothing that takes the focus. It comes after updateFooter(),
    // which decides whether Next or Finish is shown. isVisibleTo() asks whether the button would
    // show once the view does, so the choice is also right while the view is hidden.
    if (focusInView && !moved)
        KeyboardFocus::moveInto(*this, m_next->isVisibleTo(this) ? m_next : m_finish);
    if (old) {
        // Hidden at once so that it no longer takes room in the row, but deleted later: the Return
        // key that changed the step may have come up from a widget inside it, whose event is still
        // being handled.
        old->hide();
        old->deleteLater();
    }
}

void OnboardingView::updateFooter()
{
    const auto step = m_model->step();
    const bool first = step == OnboardingViewModel::Step::welcome;
    const bool last = step == OnboardingViewModel::Step::connect;
    // On the first step Back is dimmed and disabled but not hidden, so it keeps its place, unlike
    // Skip, Next and Finish, which come and go.
    m_back->setEnabled(!first);
    dim(m_back, first ? 0.4 : 1.0);
    m_counter->setText(stepCounterText(step));
    m_skip->setVisible(!last);
    m_next->setVisible(!last);
    m_finish->setVisible(last);
}

// A child that already has the focus keeps it. Otherwise the first stop on the page gets it, and
// the view itself is the last resort, so that Return reaches keyPressEvent() in either case.
void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The step's first stop, which reads the step; Return works from there.
    if (!isAncestorOf(QApplication::focusWidget()) &&
        !(m_stepContent && KeyboardFocus::moveInto(*m_stepContent)))
        setFocus(Qt::OtherFocusReason);
}

// Gets keys pressed while the view has the focus and those that a focused child has passed up.
// Keys other than Return and Enter go on to the base class.
void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Return in the name field submits the name and nothing else, also when the saved name
    // takes the field away before the key reaches us.
    if (m_nameSubmitted || qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
        // Saving can remove the form before this key arrives, and then no line edit has the focus
        // any more. Without the flag the key would find no card left to name and call finish(),
        // closing the wizard by the Return that saved the name. The flag is cleared here so that
        // it swallows one key and not the next.
        m_nameSubmitted = false;
        return;
    }
    // On the last step Return finishes only when no card is waiting for a name, so an open naming
    // form is not passed over by a stray key.
    if (m_model->step() != OnboardingViewModel::Step::connect)
        m_model->next();
    else if (!m_model->naming())
        finish();
}

void OnboardingView::finish()
{
    // The toggle writes to the model, and this copies the value to the settings. After an early
    // skip it is the value the model holds then, even if the connect step was not shown.
    m_services.settings.setAutoBackupOnConnect(m_model->autoBackupOnConnect());
    m_services.settings.setOnboardingCompleted(true);
    // Emitted last, so whoever reacts to it finds both settings stored.
    Q_EMIT finished();
}

void OnboardingView::chooseFolder()
{
    chooseBackupFolder(m_services.settings, window());
    // Runs whatever came of the choice. New facts reach the labels through folderChanged while the
    // folder step is on screen.
    m_model->refreshFolder();
}

// Has no facts that change, so it leaves m_prompt null and makes no step connections. The title is
// the stop for the keyboard here, in place of the prompt used by the other steps.
QWidget *OnboardingView::buildWelcome()
{
    auto *mark = new M8Mark(64);
    auto *title = new LineText(
        QStringLiteral("WELCOME TO QUILLO"),
        {[] {
             return tracked(m8Typography().font(M8Theme::TextRole::display, QFont::ExtraBold), 1.5);
         },
         [] { return m8Palette().ink0; }});
    const QString says =
        QStringLiteral("Backs up the SD card of your Dirtywave M8, restores any version of it, "
                       "and lets you browse old songs and samples.");
    const QString stepsText =
        QStringLiteral("Three quick steps: backup folder, notifications, your M8.");
    // The step's first stop: its title reads what the step says.
    title->setTabStop(true);
    title->setAccessibleName(
        spokenStep(OnboardingViewModel::Step::welcome, title->text(), {says, stepsText}));
    auto *prompt = new M8Prompt(says);
    auto *steps = bodyText(stepsText, &M8Theme::Palette::ink2);
    return column({mark, title, prompt, steps}, 16);
}

QWidget *OnboardingView::buildFolder()
{
    const QString hintText =
        QStringLiteral("An external drive keeps your backups safe when this computer fails.");
    // The hint stands below the panel on screen but is handed over here as well, so it is read
    // together with the prompt.
    auto *prompt = stepPrompt(OnboardingViewModel::Step::folder,
                              QStringLiteral("Choose where your backups are stored."), {hintText});
    m_prompt = prompt;

    auto *panel = new M8LCDPanel;
    panel->setPadding(18);
    auto *facts = new QWidget;
    auto *factsColumn = new QVBoxLayout(facts);
    factsColumn->setContentsMargins(0, 0, 0, 0);
    factsColumn->setSpacing(8);
    factsColumn->addWidget(new M8Label(QStringLiteral("Backup folder")), 0, Qt::AlignLeft);
    // Elided in the middle, so a long path keeps its beginning and the folder's own name at its
    // end.
    auto *path = new LineText(QString(), {[] {
                                              return m8Typography().monoFont(
                                                  M8Theme::baseSize(M8Theme::TextRole::small),
                                                  QFont::DemiBold);
                                          },
                                          [] { return m8Palette().ink0; }, Qt::ElideMiddle});
    path->setObjectName(QStringLiteral("folderPath"));
    factsColumn->addWidget(path);
    auto *factsRow = new QHBoxLayout;
    factsRow->setSpacing(12);
    auto *free = new M8MetaBlock(QStringLiteral("Free"));
    factsRow->addWidget(free, 0, Qt::AlignVCenter);
    auto *kind = new M8Badge;
    factsRow->addWidget(kind, 0, Qt::AlignVCenter);
    factsRow->addStretch(1);
    factsColumn->addLayout(factsRow);
    panel->setContent(facts);

    // Brings the panel and the prompt's spoken name up to date together. When it is unknown
    // whether the disk is internal, the badge is hidden and nothing is said about it. An internal
    // disk gets the warning tone and adds "INTERNAL DISK." to the spoken facts.
    const auto showFacts = [this, path, free, kind] {
        const OnboardingViewModel::FolderInfo &info = m_model->folder();
        path->setText(info.path);
        free->setValue(freeSpaceText(info.freeBytes));
        kind->setVisible(info.isInternal.has_value());
        if (info.isInternal) {
            kind->setText(*info.isInternal ? QStringLiteral("INTERNAL DISK")
                                           : QStringLiteral("EXTERNAL DRIVE"));
            kind->setTone(*info.isInternal ? M8Tone::warn : M8Tone::ok);
        }
        QStringList told{QStringLiteral("Backup folder: %1.").arg(info.path),
                         QStringLiteral("Free: %1.").arg(freeSpaceText(info.freeBytes))};
        if (info.isInternal)
            told << kind->text() + u'.';
        tellFacts(told);
    };
    // Has to be copied before showFacts(), which leads to tellFacts(): that builds the new name
    // from this copy. Copied afterwards, it would contain the first facts, and each update would
    // add more behind them.
    m_promptName = prompt->accessibleName();
    showFacts();
    // The label is the context object, so the handler also ends if the label is deleted, along
    // with the panel whose widgets it points to.
    m_stepConnections.append(
        connect(m_model, &OnboardingViewModel::folderChanged, path, showFacts));

    auto *hint = bodyText(hintText, &M8Theme::Palette::ink2);
    auto *choose = new M8GhostButton(QStringLiteral("Choose Folder…"), QStringLiteral("folder"));
    connect(choose, &M8GhostButton::clicked, this, &OnboardingView::chooseFolder);

    QWidget *content = column({prompt, panel, hint, choose}, 16);
    // column() has aligned everything to the left. Clearing that for the panel lets it fill the
    // width of the step, which gives the path more room before it is elided.
    content->layout()->setAlignment(panel, {});
    // Asked for after the connection is made, so a change it brings is shown. The facts known so
    // far are already on screen from the direct call.
    m_model->refreshFolder();
    return content;
}

QWidget *OnboardingView::buildNotifications()
{
    auto *prompt = stepPrompt(
        OnboardingViewModel::Step::notifications,
        QStringLiteral(
            "Get a notification when a backup finishes or fails — handy with auto-backup."));
    m_prompt = prompt;
    m_promptName = prompt->accessibleName();
    // Holds just the part that depends on the state, so an update replaces these widgets and
    // leaves the prompt with its focus alone.
    auto *state = new QWidget;
    auto *stateColumn = new QVBoxLayout(state);
    stateColumn->setContentsMargins(0, 0, 0, 0);
    stateColumn->setSpacing(16);
    fillNotificationState(stateColumn);
    m_stepConnections.append(connect(m_model, &OnboardingViewModel::notificationsChanged, state,
                                     [this, stateColumn] { fillNotificationState(stateColumn); }));
    // A service started meanwhile shows when the user comes back.
    m_stepConnections.append(connect(qApp, &QGuiApplication::applicationStateChanged, m_model,
                                     [this](Qt::ApplicationState appState) {
                                         if (appState == Qt::ApplicationActive)
                                             m_model->refreshNotifications();
                                     }));
    // The state known so far is already shown; if this finds another one, notificationsChanged
    // fills the column again.
    m_model->refreshNotifications();
    return column({prompt, state}, 16);
}

void OnboardingView::fillNotificationState(QBoxLayout *stateColumn)
{
    // Noted before the old widgets go, because one of them may have the focus. The last line of
    // the method puts it back once the new ones are there and shown.
    const KeyboardFocus::Place place = KeyboardFocus::placeIn(*stateColumn->parentWidget());
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widget is deleted later because this may run from its own click: the Allow button refreshes
    // the model, whose signal leads back here.
    while (QLayoutItem *item = stateColumn->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    using State = OnboardingViewModel::NotificationState;
    QStringList facts;
    switch (m_model->notifications()) {
    // Both states offer the button and add no facts, so the prompt then reads its own text alone.
    case State::unknown:
    case State::notAsked: {
        auto *allow =
            new M8GhostButton(QStringLiteral("Allow Notifications"), QStringLiteral("bell"));
        allow->setObjectName(QStringLiteral("allowNotifications"));
        connect(allow, &M8GhostButton::clicked, m_model,
                &OnboardingViewModel::refreshNotifications);
        stateColumn->addWidget(allow, 0, Qt::AlignLeft);
        break;
    }
    case State::allowed:
        stateColumn->addWidget(new M8Badge(QStringLiteral("NOTIFICATIONS ON"), M8Tone::ok), 0,
                               Qt::AlignLeft);
        facts << QStringLiteral("NOTIFICATIONS ON.");
        break;
    case State::denied: {
        const QString why = QStringLiteral("No notification service answers on this desktop.");
        stateColumn->addWidget(new M8Badge(QStringLiteral("NOTIFICATIONS OFF"), M8Tone::warn), 0,
                               Qt::AlignLeft);
        stateColumn->addWidget(bodyText(why, &M8Theme::Palette::ink2), 0, Qt::AlignLeft);
        facts << QStringLiteral("NOTIFICATIONS OFF.") << why;
        // The button is left out where there are no system settings to open; the badge and the
        // reason stay.
        if (NotificationPermission::canOpenSystemSettings()) {
            auto *open = new M8GhostButton(QStringLiteral("Open Notification Settings"),
                                           QStringLiteral("gear"));
            open->setObjectName(QStringLiteral("openNotificationSettings"));
            connect(open, &M8GhostButton::clicked, this,
                    [] { NotificationPermission::openSystemSettings(); });
            stateColumn->addWidget(open, 0, Qt::AlignLeft);
        }
        break;
    }
    }
    // Children added to a widget on screen show only when told.
    for (int i = 0; i < stateColumn->count(); ++i)
        if (QWidget *widget = stateColumn->itemAt(i)->widget())
            widget->show();
    // Called with an empty list too, which removes the facts of an earlier state from the spoken
    // name.
    tellFacts(facts);
    KeyboardFocus::restore(place);
}

QWidget *OnboardingView::buildConnect()
{
    auto *prompt = stepPrompt(
        OnboardingViewModel::Step::connect,
        QStringLiteral(
            "Connect your M8 via USB and switch it to USB drive mode — or put its SD card in a "
            "card reader. Its SD card then shows up under BACKUP."));
    m_prompt = prompt;
    m_promptName = prompt->accessibleName();

    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(16);
    m_cardIcon = new SDCardIcon(false, 0.6);
    // Uses the same factor as the icon's constructor, rounded to whole pixels. Change the two
    // together.
    m_cardIcon->setFixedSize(static_cast<int>(std::round(SDCardIcon::kWidth * 0.6)),
                             static_cast<int>(std::round(SDCardIcon::kHeight * 0.6)));
    statusRow->addWidget(m_cardIcon, 0, Qt::AlignVCenter);
    m_cardStatus = new M8Badge;
    m_cardStatus->setObjectName(QStringLiteral("cardStatus"));
    statusRow->addWidget(m_cardStatus, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);

    auto *toggle = new M8Toggle;
    // Set before the signal is connected, so filling in the starting value is not written back to
    // the model as a user's choice.
    toggle->setOn(m_model->autoBackupOnConnect());
    connect(toggle, &M8Toggle::toggled, m_model, &OnboardingViewModel::setAutoBackupOnConnect);
    auto *autoBackup = new M8SettingsRow(
        QStringLiteral("Back up when connected"),
        QStringLiteral("Starts a backup a few seconds after the M8 is connected. You can cancel "
                       "it during the countdown."),
        toggle);

    auto *content = new QWidget;
    // Kept as a member, unlike the columns of other steps, because updateNamingForm() inserts the
    // form into it later. The order of the rows below is fixed by that: prompt 0, status 1,
    // auto-backup 2 until the form takes its place.
    m_connectColumn = new QVBoxLayout(content);
    m_connectColumn->setContentsMargins(0, 0, 0, 0);
    m_connectColumn->setSpacing(16);
    m_connectColumn->addWidget(prompt);
    m_connectColumn->addWidget(status);
    m_connectColumn->addWidget(autoBackup);

    CardRegistry &cards = m_services.cards;
    // The context here is the model, which outlives the step, so this connection ends through
    // clearStepConnections() and not with the step's widgets. The status is updated directly as
    // well, since the cards can change without a change in naming.
    m_stepConnections.append(
        connect(&cards, &CardRegistry::detectedCardsChanged, m_model, [this, &cards] {
            m_model->updateCards(cards.detectedCards());
            updateConnectStatus();
        }));
    m_stepConnections.append(connect(m_model, &OnboardingViewModel::namingChanged, content, [this] {
        updateNamingForm();
        updateConnectStatus();
    }));
    // The status shows the card's label, so it follows a change to the stored labels and ignores
    // other settings.
    m_stepConnections.append(connect(&m_services.settings, &AppSettings::settingChanged, content,
                                     [this](const QString &key) {
                                         if (key == AppSettings::kBackupSetLabelsKey)
                                             updateConnectStatus();
                                     }));
    // Cards already present are passed on first, so the form and the status start from them. The
    // two calls that follow are needed when this brings no namingChanged.
    m_model->updateCards(cards.detectedCards());
    updateNamingForm();
    updateConnectStatus();
    // Comes last, so that cards found by the scan meet finished widgets and live connections.
    cards.scanForCards();
    return content;
}

void OnboardingView::updateConnectStatus()
{
    // Null until the connect step has been built and again once its widgets are deleted.
    if (!m_cardStatus)
        return;
    // The card being named goes first, so that status and form speak of the same one. With cards A
    // and B present and B being named, the status shows B; once naming is over it shows the first
    // in the list.
    std::optional<SDCard> shown = m_model->naming();
    if (!shown) {
        const QList<SDCard> cards = m_services.cards.m8Cards();
        if (!cards.isEmpty())
            shown = cards.first();
    }
    m_cardIcon->setConnected(shown.has_value());
    m_cardStatus->setText(cardStatusText(shown, m_services.settings));
    m_cardStatus->setTone(shown ? M8Tone::ok : M8Tone::neutral);
    tellFacts({accessibleSpokenSeparators(m_cardStatus->text())});
}

void OnboardingView::tellFacts(const QStringList &facts)
{
    if (!m_prompt)
        return;
    // Starts from the stored name each time, so new facts replace the old ones instead of piling
    // up behind them.
    QStringList words{m_promptName};
    words += facts;
    setAccessibleNameOutsideFocus(*m_prompt, words.join(u' '));
}

// Replaces the form instead of updating it: an existing one is removed first, and a new one is
// built only if the model has a card to name. Calling it twice in a row therefore leaves one form.
void OnboardingView::updateNamingForm()
{
    if (!m_connectColumn)
        return;
    // The focus stays in its place among the step's stops as the form comes or goes.
    QWidget *step = m_connectColumn->parentWidget();
    const KeyboardFocus::Place place = KeyboardFocus::placeIn(*step);
    if (m_namingPanel) {
        // Deletion waits because Save, Skip or the name field may have started this and their
        // signal is still being handled. The pointer is cleared by hand, as a QPointer turns null
        // only on the actual deletion.
        m_namingPanel->hide();
        m_namingPanel->deleteLater();
        m_namingPanel = nullptr;
        KeyboardFocus::restore(place);
    }
    const std::optional<SDCard> &card = m_model->naming();
    if (!card)
        return;

    auto *panel = new M8LCDPanel;
    panel->setPadding(18);
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    auto *nameLabel = new M8Label(QStringLiteral("Name this card"));
    formColumn->addWidget(nameLabel, 0, Qt::AlignLeft);
    formColumn->addWidget(bodyText(BackupCardTexts::cardNameReachText() + u' ' + card->volumeName +
                                       QStringLiteral(" on the card stays as it is."),
                                   &M8Theme::Palette::ink1, 2));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_nameField = new M8TextField(std::nullopt, card->volumeName, AppSettings::kLabelMaxLength);
    nameLabel->labelFor(m_nameField->field()->input());
    m_nameField->setMaximumWidth(280);
    m_nameField->setAccessibilityLabel(QStringLiteral("Card name"));
    // Filled from the draft in the model, so text already typed comes back when the form is
    // rebuilt for the same draft.
    m_nameField->setText(m_model->nameDraft());
    connect(m_nameField, &M8TextField::textEdited, m_model, &OnboardingViewModel::setNameDraft);
    // Return in the field sets the flag that keyPressEvent() looks for. The Save button calls
    // saveName() without it, since no Return key follows a click and the flag would swallow a
    // later one.
    connect(m_nameField, &M8TextField::submitted, this, [this] {
        m_nameSubmitted = true;
        m_model->saveName();
    });
    row->addWidget(m_nameField, 1, Qt::AlignVCenter);
    m_saveName = new M8PrimaryButton(QStringLiteral("Save"));
    m_saveName->setDisabledToolTip(QStringLiteral("Type a name first"));
    connect(m_saveName, &M8PrimaryButton::clicked, m_model, &OnboardingViewModel::saveName);
    row->addWidget(m_saveName, 0, Qt::AlignVCenter);
    auto *skip = new M8GhostButton(QStringLiteral("Skip"));
    skip->setObjectName(QStringLiteral("skipNaming"));
    connect(skip, &M8GhostButton::clicked, m_model, &OnboardingViewModel::skipNaming);
    row->addWidget(skip, 0, Qt::AlignVCenter);
    row->addStretch(1);
    formColumn->addLayout(row);
    panel->setContent(form);

    // Save is enabled only when the draft normalizes to a usable label. It asks AppSettings
    // instead of checking for empty text here, so the rule for labels stays in one place.
    const auto enableSave = [this] {
        if (m_saveName)
            m_saveName->setEnabled(AppSettings::normalizedLabel(m_model->nameDraft()).has_value());
    };
    enableSave();
    // Ends with the panel, its context object, and so needs no place in the step list. The
    // comparison matters while typing: the edit goes to the model and returns here, and setting
    // the same text again could move the cursor.
    connect(m_model, &OnboardingViewModel::nameDraftChanged, panel, [this, enableSave] {
        if (m_nameField && m_nameField->text() != m_model->nameDraft())
            m_nameField->setText(m_model->nameDraft());
        enableSave();
    });

    m_namingPanel = panel;
    // Between the status row and the auto-backup row, and so in Tab order.
    m_connectColumn->insertWidget(2, panel);
    // With the form at 2, the auto-backup row has moved to 3. A newly added child stands last
    // among its siblings wherever the layout puts it; stacking it under that row moves it ahead of
    // the row there too.
    if (QWidget *below = m_connectColumn->itemAt(3)->widget())
        panel->stackUnder(below);
    // When the step is already on screen, a child added to it stays hidden until it is shown.
    panel->show();
}

} // namespace quillo
