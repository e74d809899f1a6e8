#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace quillo {

class LineText;
class M8Dropdown;
class M8GhostButton;
class M8TextField;

// Chooses the card folder a new sample goes to: a dropdown of the offered folders under
// "/Samples" with a last entry "NEW FOLDER…", which opens a row for naming a folder inside the
// chosen one. Holds the caller's folder (setFolder()) and reports each value it writes through
// folderChanged(); it never creates a folder anywhere. GUI thread.
class SampleFolderPicker : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kNewFolderLabel = QStringLiteral("NEW FOLDER\u2026");
    // The value of "NEW FOLDER…": no folder path can be it, every one begins with "/".
    static inline const QString kNewFolderValue = QStringLiteral(u"\u0000new");
    static inline const QString kRefusal = QStringLiteral("THAT IS NOT A FOLDER NAME");

    explicit SampleFolderPicker(const QStringList &folders = {}, const QString &folder = {},
                                QWidget *parent = nullptr);

    const QString &folder() const { return m_folder; }
    // The caller's folder changed: shown, not reported.
    void setFolder(const QString &folder);
    const QStringList &folders() const { return m_folders; }
    // New offers; the folder is then matched against them (see reconcile()).
    void setFolders(const QStringList &folders);

    bool isAddingNew() const { return m_addingNew; }
    const std::optional<QString> &problem() const { return m_problem; }
    // The dropdown's value: kNewFolderValue while adding, else the matching offer or the
    // folder as it is.
    QString selection() const;

    // What the dropdown does with a picked value.
    void choose(const QString &value);
    // ADD and CANCEL of the new-folder row.
    void addNewFolder();
    void cancelNewFolder();

    // The first offer naming `folder` (compared lower-cased after the card-path normal form of
    // `folder`); absent when none does.
    static std::optional<QString> matchingFolder(const QStringList &folders, const QString &folder);
    // The folder `name` makes inside `folder`; absent when `name` is no single name the card can
    // hold (taken exactly as typed).
    static std::optional<QString> folderInside(const QString &folder, const QString &name);

    M8Dropdown *dropdown() const { return m_dropdown; }
    M8TextField *nameField() const { return m_nameField; }
    M8GhostButton *addButton() const { return m_add; }
    M8GhostButton *cancelButton() const { return m_cancel; }
    LineText *problemLine() const { return m_problemLine; }

Q_SIGNALS:
    // The picker wrote the folder: a pick, a new folder, or the matching offer's spelling.
    void folderChanged(const QString &folder);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Writes the matching offer's exact text when it differs from the folder.
    void reconcile();
    void writeFolder(const QString &folder);
    void refresh();

    QStringList m_folders;
    QString m_folder;
    bool m_addingNew = false;
    std::optional<QString> m_problem;

    M8Dropdown *m_dropdown;
    QWidget *m_newRow;
    M8TextField *m_nameField;
    M8GhostButton *m_add;
    M8GhostButton *m_cancel;
    LineText *m_problemLine;
};

} // namespace quillo
