#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace quillo {

class LineText;
class M8LCDPanel;
class M8Segmented;
class RestoreViewModel;
struct RestoreSubpathSelection;

// The restore wizard's folder step: full backup or chosen folders. In folders mode the
// version's top-level folders come with a switch each; a folder switched off opens (by its
// chevron) to the entries inside it, to any depth, or, for "Songs" of an M8 version, to the
// choice between the whole folder and single songs. A summary line heads the group and a line
// counts the samples that come with the chosen songs. Listings are asked of the model the first
// time an open row needs them. Rows are rebuilt from the model whenever it changes. GUI thread.
class StepFolders : public QWidget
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
    void sync();
    void rebuildList();
    QWidget *folderEntry(int index);
    QWidget *songsPanel();
    QWidget *songList();
    QWidget *subpathList(const QString &key, const QList<RestoreSubpathSelection> &entries);
    // The area below an open row: loading row, list or the placeholder that asks for it.
    QWidget *childArea(const QString &key, const QString &name);
    QWidget *loadingRow(const QString &name, const QString &text);
    QAbstractButton *chevron(const QString &key, bool canExpand);
    void toggleExpanded(const QString &key);

    RestoreViewModel &m_vm;
    bool m_foldersExpanded = true;
    QSet<QString> m_expandedPaths;

    LineText *m_empty = nullptr;
    M8Segmented *m_mode = nullptr;
    QScrollArea *m_panel = nullptr;
    M8LCDPanel *m_fullBackupCard = nullptr;
    QWidget *m_group = nullptr;
    QAbstractButton *m_groupChevron = nullptr;
    LineText *m_summary = nullptr;
    QVBoxLayout *m_listHost = nullptr;
    QPointer<QWidget> m_list;
    QPointer<LineText> m_samples;
};

} // namespace quillo
