#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace quillo {

class AudioPlayerService;
class BackupBrowserViewModel;
class BusyIndicator;
class FileExplorerView;
class LineText;
template <class Line> class M8AnnouncedLine;
class ReadingBackupState;

// The sheet in which one backup version is explored: a title bar with CLOSE, the reading
// indicator until the tree is complete, the empty state or the file explorer, and a status bar
// for copies and for a reveal no file manager took, whose outcomes are told as they appear.
// Window-modal over its parent, 860 × 520. GUI thread.
class BackupBrowserView : public QDialog
{
public:
    enum class Phase { reading, empty, loaded };

    using ModelFactory = std::function<std::unique_ptr<BackupBrowserViewModel>()>;

    // `targetName`: the name the target card goes by.
    BackupBrowserView(const ModelFactory &makeModel, std::optional<QString> targetVolume,
                      std::optional<QString> targetCardID, QString targetName,
                      QWidget *parent = nullptr);
    // A copy that runs keeps the model until its outcome is set.
    ~BackupBrowserView() override;

    Phase contentPhase() const;
    BackupBrowserViewModel &model() const { return *m_vm; }
    AudioPlayerService &audioPlayer() const { return *m_player; }
    // The explorer once the tree is complete and not empty.
    FileExplorerView *explorer() const { return m_explorer; }
    ReadingBackupState *readingState() const { return m_reading; }
    QWidget *statusBar() const { return m_statusBar; }
    BusyIndicator *statusSpinner() const { return m_spinner; }
    QString statusText() const;
    // The reveal's failure as the status bar shows it; empty while none shows.
    QString revealFailureText() const;

    // Stops the sheet's player, then closes ("CLOSE" and Escape).
    void closeSheet();

protected:
    void reject() override;

private:
    void refresh();

    std::unique_ptr<BackupBrowserViewModel> m_vm;
    std::unique_ptr<AudioPlayerService> m_player;
    std::optional<QString> m_targetVolume;
    std::optional<QString> m_targetCardID;
    QString m_targetName;
    QWidget *m_close;
    Qt::FocusPolicy m_closeFocus; // CLOSE's own, once the files are read
    QStackedWidget *m_pages;
    ReadingBackupState *m_reading;
    QWidget *m_empty;
    FileExplorerView *m_explorer = nullptr;
    QWidget *m_statusBar;
    BusyIndicator *m_spinner;
    LineText *m_status;
    M8AnnouncedLine<LineText> *m_outcome;
    M8AnnouncedLine<LineText> *m_revealFailure;
};

} // namespace quillo
