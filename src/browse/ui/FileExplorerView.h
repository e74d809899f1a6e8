#pragma once

#include "browse/FileNode.h"
#include "browse/ui/FileOutlineDelegate.h"

#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace quillo {

class AudioPlayerService;
class BackupBrowserViewModel;
class FileOutlineModel;

// The outline of a version's files: a row is chosen by a click, by the arrows that move to it
// or by Space and Return, and then reads as selected; Right and Left open and close folders.
// The copy and reveal buttons are hit-tested in the delegate; the menu key (or Shift+F10) lists
// them for the current row. Drags are started by hand. Assistive technology reads the shown rows
// by their names, with their buttons as actions (FileOutlineAccessible). GUI thread.
class FileOutlineView : public QTreeView
{
    Q_OBJECT

public:
    explicit FileOutlineView(QWidget *parent = nullptr);
    void setDelegate(FileOutlineDelegate *delegate) { m_delegate = delegate; }
    FileOutlineDelegate *delegate() const { return m_delegate; }

    // What a click on `hit` of the row at `index` does: the row chosen (made current and
    // selected), or its button's signal. A copy button that is not enabled does nothing.
    void activate(const QModelIndex &index, FileOutlineDelegate::Hit hit);
    // The rows shown, top to bottom: those of closed folders left out.
    const QList<QPersistentModelIndex> &shownRows() const;
    // The menu of a row's buttons while it is open beside its row; none otherwise.
    QMenu *rowMenu() const { return m_rowMenu; }

    void setModel(QAbstractItemModel *model) override;

Q_SIGNALS:
    void rowClicked(const QModelIndex &index);
    void copyClicked(const QModelIndex &index);
    void revealClicked(const QModelIndex &index);
    void dragRequested(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    // The disclosure chevron in the theme's ink; the style's arrow is dark on dark.
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;

private:
    void openRowMenu(const QModelIndex &index);

    FileOutlineDelegate *m_delegate = nullptr;
    QPointer<QMenu> m_rowMenu;
    mutable std::optional<QList<QPersistentModelIndex>> m_shownRows; // none: to be counted
    QPersistentModelIndex m_pressed;
    QPoint m_pressPoint;
    bool m_dragging = false;
};

// The two-pane explorer of one version: the outline and the details of the selected entry
// (a folder's item count, a song's details, an audio file's preview). GUI thread.
class FileExplorerView : public QWidget
{
public:
    // `targetName`: the name the target card goes by.
    FileExplorerView(BackupBrowserViewModel &vm, AudioPlayerService &audioPlayer,
                     std::optional<QString> targetVolume, std::optional<QString> targetCardID,
                     QString targetName, QWidget *parent = nullptr);
    ~FileExplorerView() override;

    FileOutlineView *outline() const { return m_outline; }
    FileOutlineModel *outlineModel() const { return m_outlineModel; }
    FileOutlineDelegate *delegate() const { return m_delegate; }
    QWidget *detailsPane() const { return m_details; }
    const std::optional<QString> &selectedNodeID() const { return m_selectedNodeID; }
    const std::optional<QString> &sounding() const { return m_sounding; }

    // The row actions, as the outline's clicks call them.
    void clickRow(const FileNode &node);
    void copyRow(const FileNode &node);
    void revealRow(const FileNode &node);

private:
    struct DetailsShape;
    struct Details;

    void followPlayer();
    // Fills the details in for the selection and the player; builds them anew only when their
    // shape changes.
    void updateDetails();
    DetailsShape detailsShape() const;
    void buildDetails(const DetailsShape &shape);
    void fillDetails();
    void showDetails();
    void startDrag(const QModelIndex &index);

    BackupBrowserViewModel &m_vm;
    AudioPlayerService &m_player;
    std::optional<QString> m_targetVolume;
    std::optional<QString> m_targetCardID;
    QString m_targetName;
    std::optional<QString> m_selectedNodeID;
    std::optional<QString> m_sounding;
    std::optional<QString> m_toldPlayError; // the play error the details last told
    FileOutlineModel *m_outlineModel;
    FileOutlineDelegate *m_delegate;
    FileOutlineView *m_outline;
    QWidget *m_details;
    QWidget *m_detailsContent = nullptr;
    std::unique_ptr<Details> m_shown;
    QVBoxLayout *m_detailsLayout;
};

} // namespace quillo
