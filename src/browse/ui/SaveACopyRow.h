#pragma once

#include "browse/FileNode.h"
#include "design/components/M8Announcement.h"

#include <QWidget>

namespace quillo {

class BrowseSaveCopy;
class M8AccentButton;
class M8GhostButton;
class WrappedText;

// The block that ends a file preview: "SAVE A COPY…" of the file, then the reveal button of the
// last copy with where it was saved, or the copy's error, each told as it appears. It keeps no
// state: it follows the copy state of `copy`. GUI thread.
class SaveACopyRow : public QWidget
{
    Q_OBJECT

public:
    // `copy` must outlive the row.
    SaveACopyRow(FileNode node, BrowseSaveCopy &copy, QWidget *parent = nullptr);

    M8GhostButton *saveButton() const { return m_save; }
    M8AccentButton *revealButton() const { return m_reveal; }
    M8AnnouncedLine<WrappedText> *errorLine() const { return m_error; }
    M8AnnouncedLine<WrappedText> *savedLine() const { return m_saved; }
    // What the saved line says of a copy written to `path`.
    static QString savedText(const QString &path);

private:
    void refresh();

    FileNode m_node;
    BrowseSaveCopy &m_copy;
    M8GhostButton *m_save;
    M8AccentButton *m_reveal;
    M8AnnouncedLine<WrappedText> *m_error;
    M8AnnouncedLine<WrappedText> *m_saved;
};

} // namespace quillo
