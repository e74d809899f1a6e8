#pragma once

#include "design/M8Accessible.h"
#include "design/components/M8QuestionBox.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QVBoxLayout;

namespace quillo {

class BackupCardPanel;
class FolderSelectionList;
class M8GhostButton;
class M8PrimaryButton;

// A click-to-open section: a header row that toggles the content below it. Starts closed. A stop
// for Tab; Space and Return toggle it, and its ring goes round the header row. Assistive
// technology reads it as an expandable button named by its header's words, with the content as
// its only child; its press toggles it.
class BackupDisclosure : public QWidget, public M8Accessible
{
public:
    BackupDisclosure(QWidget *header, QWidget *content, QWidget *parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget *content() const { return m_content; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleFallbackName() const override;
    void addAccessibleStates(QAccessible::State &state) const override;
    void accessiblePress() override { setExpanded(!m_expanded); }
    bool accessibleShowsChild(const QWidget *child) const override { return child == m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QLayout *m_headerRow;
    QWidget *m_header;
    QWidget *m_chevron;
    QWidget *m_content;
    bool m_expanded = false;
};

// The confirmation box of a card whose backup was requested: where it goes, the rotation note,
// the changes since the last backup, the folders and songs it copies, a one-shot destination
// override, and Cancel / Confirm. Reads everything from the model and the settings. A reader
// hears it as a question: where it goes, then the texts under it. GUI thread.
class BackupConfirmation : public M8QuestionBox
{
    Q_OBJECT

public:
    explicit BackupConfirmation(BackupCardPanel &panel, QWidget *parent = nullptr);

    QString destinationLine() const { return m_destination; }
    QString rotationNote() const { return m_rotation; }
    bool showsOverrideBadge() const { return m_overrideBadge; }
    // "Analyzing changes…", "No changes detected", the summary's label texts, or nothing.
    QStringList changeTexts() const { return m_changeTexts; }
    BackupDisclosure *changeDisclosure() const { return m_changes; }
    // The rows of the change summary: folder name and its counts.
    QList<QStringList> changeRows() const { return m_changeRows; }
    std::optional<QString> selectionTitle() const { return m_selectionTitle; }
    BackupDisclosure *selectionDisclosure() const { return m_selection; }
    FolderSelectionList *selectionList() const { return m_list; }

    M8GhostButton *cancelButton() const { return m_cancel; }
    // "Change Destination…" or "Use Default".
    M8GhostButton *destinationButton() const { return m_destinationButton; }
    M8PrimaryButton *confirmButton() const { return m_confirm; }
    // Why Confirm is dimmed, shown under the facts; nothing while it may be pressed.
    std::optional<QString> confirmRefusal() const { return m_refusal; }

    // Asks for a folder; a choice becomes the card's override and selects every folder.
    void chooseDestination();
    void useDefaultDestination();

    // Gives the focus to Confirm, now when it may be pressed (true), else once it may while the
    // focus is still nowhere.
    bool takeFocus();

    void refresh();

protected:
    // Escape answers as Cancel does, from any of its stops.
    void keyPressEvent(QKeyEvent *event) override;

private:
    BackupCardPanel &m_panel;
    QVBoxLayout *m_column;
    QWidget *m_factsArea = nullptr;
    QWidget *m_facts = nullptr; // in m_factsArea above the buttons, built anew by refresh()
    QString m_destination;
    QString m_rotation;
    bool m_overrideBadge = false;
    QStringList m_changeTexts;
    QList<QStringList> m_changeRows;
    std::optional<QString> m_selectionTitle;
    BackupDisclosure *m_changes = nullptr;
    BackupDisclosure *m_selection = nullptr;
    FolderSelectionList *m_list = nullptr;
    bool m_changesOpen = false;
    bool m_selectionOpen = false;
    M8GhostButton *m_cancel = nullptr;
    M8GhostButton *m_destinationButton = nullptr;
    M8PrimaryButton *m_confirm = nullptr;
    bool m_confirmAwaited = false;
    std::optional<QString> m_refusal;
};

} // namespace quillo
