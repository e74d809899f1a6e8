/*
 * Keeps a fixed sidebar beside a scrolling page that holds one section widget at a time. Sidebar
 * clicks and direct calls both go through selectSection, which drops the old content, has
 * buildSection make the new one and then emits activeSectionChanged. Stores, hooks and the
 * disclosure are read while a section is being built, so a later change reaches it at its next
 * build; setHooks forces that build at once. The notification permission belongs to the view and
 * outlives the sections that refer to it.
 */
#include "app/settings/SettingsView.h"

#include "app/BackupFolderChooser.h"
#include "app/NotificationPermission.h"
#include "app/OpenSourceNoticesSheet.h"
#include "app/settings/AdvancedSection.h"
#include "app/settings/MIDISettingsContent.h"
#include "app/settings/SettingsSections.h"
#include "app/settings/ShortcutsDisclosure.h"
#include "app/settings/ShortcutsSettingsView.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/M8Label.h"
#include "design/components/M8SettingsNavItem.h"
#include "design/components/M8SettingsSection.h"
#include "design/components/ScrollArea.h"
#include "keys/KeyboardLayoutLabels.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace quillo {

namespace {

// The sidebar's own fill.
class Sidebar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg1);
    }
};

} // namespace

SettingsView::SettingsView(AppSettings &settings, UpdaterController &updater,
                           OperationLock &operationLock, KeyMapStore &keys, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_updater(updater), m_operationLock(operationLock),
      m_keys(keys), m_sidebar(new Sidebar), m_scroll(new ScrollArea), m_page(new QWidget),
      m_pageLayout(new QVBoxLayout(m_page))
{
    // The hooks must be filled before selectSection runs below, because buildSection copies them
    // into the context of the first section.
    m_hooks.chooseFolder = [](AppSettings &s, QWidget *parentWindow) {
        return chooseBackupFolder(s, parentWindow);
    };
    m_hooks.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    m_hooks.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_hooks.makePermission = [] { return std::make_unique<NotificationPermission>(); };

    setMinimumSize(kMinimumSize);
    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    m_sidebar->setFixedWidth(kSidebarWidth);
    auto *side = new QVBoxLayout(m_sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(14, 18, 14, 10);
    header->addWidget(new M8Label(QStringLiteral("Settings"), true));
    side->addLayout(header);
    auto *list = new QVBoxLayout;
    list->setSpacing(2);
    for (SettingsSectionTag tag : kSettingsSectionTags) {
        // The tag travels as an int, since selectionPicked hands it back in a QVariant; the
        // handler casts it to the enum again.
        auto *item = new M8SettingsNavItem(settingsSectionTitle(tag), settingsSectionSymbol(tag),
                                           int(tag), int(m_active));
        connect(item, &M8SettingsNavItem::selectionPicked, this, [this](const QVariant &picked) {
            selectSection(SettingsSectionTag(picked.toInt()));
        });
        list->addWidget(item);
        m_navItems.append(item);
    }
    side->addLayout(list);
    side->addStretch();
    frame->addWidget(m_sidebar);
    // The divider is painted by the view in the gap.
    frame->addSpacing(1);

    m_scroll->setWidgetResizable(true);
    holdControlsOnly(*m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_pageLayout->setContentsMargins(32, 24, 32, 24);
    m_pageLayout->setSpacing(0);
    m_pageLayout->addStretch();
    m_scroll->setWidget(m_page);
    // The page's height follows its width (wrapped descriptions); its minimum height, measured at
    // its narrowest, would otherwise make the scroll area scroll content that fits.
    m_page->setMinimumHeight(1);
    // The scroll area fills its page with the system's window colour; the screen paints bg0.
    m_page->setAutoFillBackground(false);
    frame->addWidget(m_scroll, 1);

    // m_active already is general here, but m_content is still null, so this call does build the
    // section.
    selectSection(SettingsSectionTag::general);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Without the explicit delete the content would go with the other child widgets in the QWidget
// destructor, which runs after m_permission has been destroyed.
SettingsView::~SettingsView()
{
    // The sections refer to the permission: they go first.
    delete m_content;
}

void SettingsView::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    // Deleting the content nulls the QPointer, which makes selectSection rebuild although the tag
    // stays the same. A permission that was already made is kept, so a new makePermission matters
    // only before first use.
    delete m_content;
    selectSection(m_active);
}

void SettingsView::setMainMenu(QMenuBar *menuBar)
{
    // Remembered for shortcuts pages built later; a page that is on screen now gets the bar
    // directly.
    m_menuBar = menuBar;
    if (ShortcutsSettingsView *page = shortcuts())
        page->setMainMenu(menuBar);
}

ShortcutsSettingsView *SettingsView::shortcuts() const
{
    return qobject_cast<ShortcutsSettingsView *>(m_content.data());
}

NotificationPermission &SettingsView::notificationPermission()
{
    if (!m_permission)
        m_permission = m_hooks.makePermission();
    return *m_permission;
}

void SettingsView::selectSection(SettingsSectionTag tag)
{
    // Must be worked out before m_active is overwritten. Picking the section already shown gives
    // false: its content and scroll position stay and no signal is sent.
    const bool changed = tag != m_active || !m_content;
    m_active = tag;
    for (M8SettingsNavItem *item : std::as_const(m_navItems))
        item->setSelection(int(tag));
    if (!changed)
        return;
    // The old section is gone before the new one is built, so two never exist side by side. Its
    // destruction also takes it out of the layout.
    delete m_content;
    m_content = buildSection(tag);
    // Index 0 puts the section above the stretch added in the constructor, which keeps short
    // content at the top.
    m_pageLayout->insertWidget(0, m_content);
    m_scroll->verticalScrollBar()->setValue(0);
    Q_EMIT activeSectionChanged(tag);
}

QWidget *SettingsView::buildSection(SettingsSectionTag tag)
{
    // The initialisers follow the field order of SettingsContext. The context ends with this call,
    // so a section that needs a hook later has to keep its own copy.
    const SettingsContext context{
        m_settings,     m_updater, m_operationLock, m_hooks.chooseFolder, m_hooks.trayAvailable,
        m_hooks.openURL};
    switch (tag) {
    case SettingsSectionTag::general:
        return makeGeneralSection(context);
    case SettingsSectionTag::appearance:
        return makeAppearanceSection(context);
    case SettingsSectionTag::backup:
        return makeBackupSection(context);
    case SettingsSectionTag::verification:
        return makeVerificationSection(context);
    case SettingsSectionTag::notifications:
        return makeNotificationsSection(context, notificationPermission());
    case SettingsSectionTag::updates:
        return makeUpdatesSection(context);
    case SettingsSectionTag::advanced:
        return new AdvancedSection(m_settings);
    case SettingsSectionTag::midi: {
        auto *section = new M8SettingsSection(settingsSectionTitle(tag));
        section->addWidget(
            new MIDISettingsContent(m_midiStore ? *m_midiStore : MIDIMappingStore::shared(),
                                    m_midiHub ? *m_midiHub : MIDIHub::shared()));
        return section;
    }
    case SettingsSectionTag::shortcuts: {
        // Made once and owned by the view, so the open groups survive leaving the section and
        // coming back. One given through setShortcutsDisclosure is used instead and must outlive
        // its use here.
        if (!m_disclosure)
            m_disclosure = new ShortcutsDisclosure(this);
        auto *page = new ShortcutsSettingsView(m_scroll, m_keys, KeyboardLayoutLabels::shared(),
                                               *m_disclosure);
        // The scroll area fills its page with the system's window colour; the screen paints bg0.
        page->setAutoFillBackground(false);
        page->setMainMenu(m_menuBar);
        return page;
    }
    case SettingsSectionTag::about:
        return makeAboutSection(context, [this] { openLicenses(); });
    }
    // Reached only by a value outside the cases above; the empty widget gives selectSection
    // something to insert.
    return new QWidget;
}

OpenSourceNoticesSheet *SettingsView::licensesSheet() const
{
    return qobject_cast<OpenSourceNoticesSheet *>(m_licenses.data());
}

void SettingsView::openLicenses()
{
    // At most one sheet is tracked: an open one is closed before m_licenses moves on to its
    // successor.
    if (m_licenses)
        m_licenses->close();
    auto *sheet = new OpenSourceNoticesSheet(this);
    // Closing destroys the sheet, which nulls m_licenses and so turns showsLicenses false.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_licenses = sheet;
    sheet->show();
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    painter.fillRect(rect(), p.bg0);
    // The sidebar covers x 0 to 219, so this line fills column 220, the gap left by the spacing of
    // 1, and the page starts at 221.
    painter.fillRect(QRect(kSidebarWidth, 0, 1, height()), p.border1);
}

} // namespace quillo
