#pragma once

#include "restore/ui/RestoreUiParts.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

class LineText;
class M8Announcement;
class M8LCDPanel;
class M8Segmented;
class RestoreViewModel;
struct FolderSelection;

// The restore wizard's folder step: full backup or chosen folders. In folders mode the
// version's top-level folders come with a switch each; a folder switched off opens (by its
// chevron) to the entries inside it, to any depth, or, for "Songs" of an M8 version, to the
// choice between the whole folder and single songs. A summary line heads the group and a line
// counts the samples that come with the chosen songs. Listings are asked of the model the first
// time an open row needs them. Rows stay while what they show is in the list and follow the
// model in place; a row is made when it comes into the list and goes when it leaves. GUI thread.
class StepFolders : public RestoreUi::StepPage
{
    Q_OBJECT

public:
    StepFolders(RestoreViewModel &vm, QWidget *parent = nullptr);

    // The group's title: "Folders (2 of 5 root folders)", "Folders (1 root + 3 subpaths)" or,
    // when single songs are chosen, "Folders (0 root + 0 subpaths + 4 songs)". `songs` counts
    // only while single songs are in effect.
    static QString summaryText(int roots, int total, int subpaths, std::optional<int> songs);
    // "3 referenced sample(s) will be auto-included", and ", 1 not found in this backup" for
    // samples the version lacks.
    static QString samplesText(int count, int missing = 0);
    // "Loading samples…": the loading row of a folder.
    static QString loadingText(const QString &name);

    QString summary() const;
    // The samples line as shown; empty while it is hidden.
    QString samplesLine() const;
    bool showsEmptyState() const;
    bool foldersExpanded() const { return m_foldersExpanded; }
    void setFoldersExpanded(bool expanded);
    const QSet<QString> &expandedPaths() const { return m_expandedPaths; }
    // The chevron of the row with `key` (a folder's name or an entry's relative path).
    QAbstractButton *expandButton(const QString &key) const;
    M8Segmented *modeControl() const { return m_mode; }

private:
    // A row of the list and how it follows the model.
    struct Row {
        QPointer<QWidget> widget;
        std::function<void()> refresh;
    };
    // A row the list shows now: its key, and how to make it when it is not there yet.
    struct WantedRow {
        QString key;
        std::function<Row()> make;
    };

    void sync();
    // Brings the list to the rows wanted now: keeps the rows it has, makes the new ones and
    // lets the others go.
    void updateList();
    void wantFolder(QList<WantedRow> &rows, const FolderSelection &folder);
    void wantSongs(QList<WantedRow> &rows);
    // What opens below the row `key` (named `name`): its listing, the loading row or the
    // placeholder that asks for the listing; `indent` from the list's left edge.
    void wantChildren(QList<WantedRow> &rows, const QString &key, const QString &name, int indent);
    Row folderRow(const QString &name);
    Row songsModeRow();
    Row songRow(const QString &path);
    // The All and None of a list (`list` names it after the buttons' words: "of the songs"),
    // with its `count` line if given; a press is told by the `outcome` it has then.
    Row countRow(int indent, const QString &list, std::function<QString()> count,
                 std::function<void()> all, std::function<void()> none,
                 std::function<QString()> outcome);
    // Tells assistive technology of `text` as of a line that appears.
    void tellOutcome(const QString &text);
    Row subpathRow(const QString &parentKey, const QString &path, bool isDirectory, int indent);
    Row samplesRow();
    QAbstractButton *chevron(const QString &key);
    void syncChevron(QAbstractButton *button, const QString &key, bool canExpand);
    void toggleExpanded(const QString &key);

    RestoreViewModel &m_vm;
    bool m_foldersExpanded = true;
    QSet<QString> m_expandedPaths;

    M8Announcement *m_outcome = nullptr;
    QWidget *m_loading = nullptr; // while the version's folders are read
    LineText *m_empty = nullptr;
    M8Segmented *m_mode = nullptr;
    QScrollArea *m_panel = nullptr;
    M8LCDPanel *m_fullBackupCard = nullptr;
    QWidget *m_group = nullptr;
    QAbstractButton *m_groupChevron = nullptr;
    LineText *m_summary = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    // Key → row: "folder:Samples", "song:Songs/a.m8s", "sub:f:Samples/kick.wav", ….
    QHash<QString, Row> m_rows;
    QPointer<LineText> m_samples;
};

} // namespace quillo
