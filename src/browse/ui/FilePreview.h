#pragma once

#include "browse/FileNode.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace quillo {

class BrowseSessionViewModel;
class LineText;
class M8GhostButton;
class M8StatRow;
class SaveACopyRow;

// The preview of a file that has no preview of its own: "── FILE", its name on an LCD panel,
// KIND, SIZE and MODIFIED, "OPEN" for an archive or disk image, and Save a Copy, in a scroll
// view on bg1. It keeps no state: actions go to the session. GUI thread.
class FilePreview : public QWidget
{
    Q_OBJECT

public:
    // The kind line: "ZIP ARCHIVE", "LHA ARCHIVE" or "AMIGA DISK" for the archives the browse
    // tab opens, "FILE" for a name without extension, else the extension upper-cased.
    static QString kindText(const QString &fileName);
    // Whether the file opens like a folder (an archive or disk image, by its extension).
    static bool opensAsFolder(const QString &fileName);
    // The modification date the file system reports now for `path`, as an abbreviated date
    // without a time; "—" when it cannot be read.
    static QString fileModifiedText(const QString &path);

    // `session` must outlive the preview.
    FilePreview(FileNode node, BrowseSessionViewModel &session, QWidget *parent = nullptr);

    const FileNode &node() const { return m_node; }
    // The value beside `label` ("KIND", "SIZE", "MODIFIED"); empty for another label.
    QString fact(const QString &label) const;
    QList<M8StatRow *> facts() const { return m_facts; }
    // The name as the panel shows it at its width: at most two lines, cut in the middle.
    QString shownName() const;
    // None unless the file opens like a folder.
    M8GhostButton *openButton() const { return m_open; }
    SaveACopyRow *saveACopyRow() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshFacts();

    FileNode m_node;
    BrowseSessionViewModel &m_session;
    QWidget *m_name;
    QList<M8StatRow *> m_facts;
    M8GhostButton *m_open = nullptr;
    SaveACopyRow *m_save;
};

// The placeholder of the preview column while no file is chosen: "♪" over "SELECT A FILE",
// centred on bg1. GUI thread.
class EmptyPreview : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyPreview(QWidget *parent = nullptr);

    LineText *note() const { return m_note; }
    LineText *title() const { return m_title; }

    // The empty texts' font (the bold small role, letters 1.2 apart) and ink.
    static QFont titleFont();
    static QColor titleInk();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineText *m_note;
    LineText *m_title;
};

} // namespace quillo
