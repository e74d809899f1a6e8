/*
 * Holds one folder string and shows it against a list of offered folders. Picks, new names and
 * respelled matches pass through writeFolder(), which stores the folder, redraws and then signals,
 * while setFolder() stores without signalling, so an owner can hand a reported value straight back
 * without a loop. refresh() derives what the widgets show from m_folder, m_addingNew and
 * m_problem, so a change to one of these has to be followed by it.
 */
#include "edits/ui/staging/SampleFolderPicker.h"

#include "core/PathRules.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8TextField.h"
#include "edits/EditNames.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace quillo {

namespace {

// A single name, short enough for FAT and exFAT as it is.
bool cardCanHoldName(const QString &name)
{
    // A name that fitting would alter is refused rather than shortened, so the folder made is
    // spelled as it was typed.
    return PathRules::isPlainName(name) && fittedCardName(name) == name;
}

M8MenuOptions menuOptions(const QStringList &folders)
{
    M8MenuOptions options;
    options.reserve(folders.size() + 1);
    for (const QString &folder : folders)
        options.append({folder, folder});
    options.append({SampleFolderPicker::kNewFolderValue, SampleFolderPicker::kNewFolderLabel});
    return options;
}

} // namespace

SampleFolderPicker::SampleFolderPicker(const QStringList &folders, const QString &folder,
                                       QWidget *parent)
    : QWidget(parent), m_folders(folders), m_folder(folder),
      m_dropdown(new M8Dropdown(menuOptions(folders), {}, QStringLiteral("Folder"))),
      m_newRow(new QWidget), m_nameField(new M8TextField(std::nullopt, QStringLiteral("Kicks"))),
      m_add(new M8GhostButton(QStringLiteral("ADD"), {}, M8ButtonSize::sm)),
      m_cancel(new M8GhostButton(QStringLiteral("CANCEL"), {}, M8ButtonSize::sm)),
      m_problemLine(new LineText(
          {}, {[] { return Theme::current().m8Typography().monoFont(9, QFont::Normal); },
               [] { return Theme::current().m8Palette().err; }}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_dropdown, 0, Qt::AlignLeft);

    auto *newColumn = new QVBoxLayout(m_newRow);
    newColumn->setContentsMargins(0, 0, 0, 0);
    newColumn->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_nameField, 1);
    row->addWidget(m_add);
    row->addWidget(m_cancel);
    newColumn->addLayout(row);
    newColumn->addWidget(m_problemLine);
    column->addWidget(m_newRow);

    m_nameField->field()->input()->setAccessibleName(QStringLiteral("New folder name"));
    m_add->setAccessibleName(QStringLiteral("Add folder"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel new folder"));
    setFocusProxy(m_dropdown);
    // Tab order can only be set between widgets of one window, so this comes after the layouts
    // have given them all this picker as ancestor.
    setTabOrder(m_dropdown, m_nameField);
    setTabOrder(m_nameField, m_add);
    setTabOrder(m_add, m_cancel);

    connect(m_dropdown, &M8Dropdown::selectionPicked, this,
            [this](const QVariant &value) { choose(value.toString()); });
    connect(m_add, &M8GhostButton::clicked, this, &SampleFolderPicker::addNewFolder);
    connect(m_cancel, &M8GhostButton::clicked, this, &SampleFolderPicker::cancelNewFolder);
    refresh();
}

void SampleFolderPicker::setFolder(const QString &folder)
{
    // Also ends the round trip when an owner answers folderChanged() by setting the same folder.
    if (folder == m_folder)
        return;
    m_folder = folder;
    refresh();
}

void SampleFolderPicker::setFolders(const QStringList &folders)
{
    if (folders == m_folders)
        return;
    m_folders = folders;
    // The options go in before reconcile(), so the selection it may set is already among them. The
    // refresh() afterwards is still needed, because reconcile() redraws only when it writes.
    m_dropdown->setOptions(menuOptions(m_folders));
    reconcile();
    refresh();
}

QString SampleFolderPicker::selection() const
{
    if (m_addingNew)
        return kNewFolderValue;
    return matchingFolder(m_folders, m_folder).value_or(m_folder);
}

void SampleFolderPicker::choose(const QString &value)
{
    if (value == kNewFolderValue) {
        m_addingNew = true;
        // Each opening of the row starts with no text and no old refusal. m_folder stays as it
        // was, since the new folder will be made inside it.
        m_nameField->setText({});
        m_problem.reset();
        refresh();
        m_nameField->setFocused(true);
        return;
    }
    m_addingNew = false;
    refresh();
    writeFolder(value);
}

void SampleFolderPicker::addNewFolder()
{
    const std::optional<QString> added = folderInside(m_folder, m_nameField->text());
    if (!added) {
        // The row stays open with the typed text, so the name can be corrected.
        m_problem = kRefusal;
        refresh();
        return;
    }
    // Left before the write, so that a listener of folderChanged() reading selection() gets the
    // folder and not kNewFolderValue.
    m_addingNew = false;
    m_problem.reset();
    refresh();
    writeFolder(*added);
}

void SampleFolderPicker::cancelNewFolder()
{
    // A refusal may still be set here; its line lies inside the hidden row, and choose() clears it
    // when the row opens again.
    m_addingNew = false;
    refresh();
}

std::optional<QString> SampleFolderPicker::matchingFolder(const QStringList &folders,
                                                          const QString &folder)
{
    // Only `folder` is normalised; the offers are just lower-cased, so they must already be in
    // normal form to match.
    const QString wanted = PathRules::normalCardPath(folder).toLower();
    for (const QString &entry : folders)
        if (entry.toLower() == wanted)
            return entry;
    return std::nullopt;
}

std::optional<QString> SampleFolderPicker::folderInside(const QString &folder, const QString &name)
{
    if (!cardCanHoldName(name))
        return std::nullopt;
    return PathRules::normalCardPath(PathRules::normalCardPath(folder) + u'/' + name);
}

void SampleFolderPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor cannot report a respelling, as nobody is connected yet; by the first showing
    // the owner can be.
    reconcile();
}

void SampleFolderPicker::reconcile()
{
    const std::optional<QString> entry = matchingFolder(m_folders, m_folder);
    // With the offer "/Samples/Kicks", a folder "/samples/kicks" becomes "/Samples/Kicks" and is
    // reported. A folder without a matching offer is kept as it is.
    if (entry && *entry != m_folder)
        writeFolder(*entry);
}

void SampleFolderPicker::writeFolder(const QString &folder)
{
    m_folder = folder;
    refresh();
    Q_EMIT folderChanged(m_folder);
}

void SampleFolderPicker::refresh()
{
    m_dropdown->setSelection(selection());
    m_newRow->setVisible(m_addingNew);
    m_problemLine->setText(m_problem.value_or(QString()));
    m_problemLine->setVisible(m_problem.has_value());
}

} // namespace quillo
