#pragma once

#include "browse/BrowseChipPreviews.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/FileNode.h"
#include "chip/ChipTuneService.h"
#include "chip/SIDTune.h"
#include "core/BackupSet.h"
#include "core/ErrorText.h"
#include "core/ModelWorkers.h"
#include "design/components/M8Announcement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>

class QVBoxLayout;

namespace quillo {

class ChipControls;
class ChipPreviewTitle;
class M8Label;
class M8LCDPanel;
class M8StatRow;
class SaveACopyRow;
class WrappedText;

// The blocking reads behind the chip previews; each runs on a worker and throws its failure
// with the text for the user.
struct ChipPreviewReaders {
    std::function<ModuleInfo(const QString &path)> moduleInfo;
    std::function<SIDTune(const QString &path)> loadSIDTune;
    std::function<TFMXInfo(const QString &songPath)> tfmxInfo;
    std::function<std::optional<QString>(const QString &songPath)> tfmxSamplesFile;

    // The reads of `service`.
    static ChipPreviewReaders of(ChipTuneService service);
};

// The skeleton the module, SID and TFMX previews share, top to bottom in a scroll view on bg1:
// the section label, the LCD panel with the title, the chip controls, the fact rows, the error
// line of a failed load, what the preview adds, and the Save a Copy row. It runs the load cycle:
// each time the preview is shown the facts are cleared and read again off the GUI thread; a
// hidden or destroyed preview, or a newer load, keeps an older load from publishing. GUI thread.
class ChipPreview : public QWidget
{
    Q_OBJECT

public:
    // "…": a fact not loaded.
    static const QString kPending;
    // "UNREADABLE": a fact of a file whose load failed.
    static const QString kUnreadable;

    ~ChipPreview() override;

    // The preview of a chip tune by its name: SIDPreview for a ".sid" file, else TFMXPreview
    // for a TFMX name, else ModulePreview for a tracker module; nothing for any other node.
    static ChipPreview *
    make(const FileNode &node, BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
         BrowseChipPreviews::OpenInEditor openInEditor,
         ChipPreviewReaders readers = ChipPreviewReaders::of(ChipTuneService()));

    const FileNode &node() const { return m_node; }
    BrowseSessionViewModel &session() const { return m_session; }
    // The text of the last load's failure; nothing while loading or after a load that worked.
    const std::optional<QString> &loadError() const { return m_loadError; }

    M8Label *sectionLabel() const { return m_label; }
    ChipPreviewTitle *titleText() const { return m_title; }
    ChipControls *controls() const { return m_controls; }
    const QList<M8StatRow *> &factRows() const { return m_rows; }
    // The value of the fact row labelled `label`; empty when there is none.
    QString factValue(const QString &label) const;
    // Told as it appears.
    M8AnnouncedLine<WrappedText> *errorLine() const { return m_error; }
    SaveACopyRow *saveACopyRow() const { return m_saveRow; }

protected:
    // The rows are labelled `factLabels`, in order, then "Size" (the file's size). `chip` must
    // outlive the preview.
    ChipPreview(const QString &caption, const QStringList &factLabels, FileNode node,
                BrowseChipPreviews &chip, std::optional<BackupSet> backupSet,
                BrowseChipPreviews::OpenInEditor openInEditor, ChipPreviewReaders readers,
                QWidget *parent);

    // Forgets the loaded facts (the load's first step).
    virtual void clearFacts() = 0;
    // Starts the reads of a load through read().
    virtual void startLoad() = 0;
    // Shows the facts as they are now: title, rows and the controls' facts.
    virtual void showFacts() = 0;

    // Runs `read(node().url)` on a worker as part of the current load; on the GUI thread
    // `store` takes its value, or the load error its failure, unless the load was superseded.
    // What a read gave is kept by the session's chip previews: a preview made again for the
    // same file (its tab coming back) takes it at once, without reading the file again, and
    // does not tell its failure again.
    template <class Read, class Store> void read(Read reader, Store store)
    {
        using Value = std::invoke_result_t<Read &, const QString &>;
        const QString key = readKey(m_reads++);
        if (const BrowseChipPreviews::PreviewRead *kept = m_chip.previewRead(key)) {
            if (kept->error)
                takeError(*kept->error, kept->errorKey);
            else
                store(std::any_cast<Value>(kept->value));
            refresh();
            return;
        }
        m_workers.run(
            m_load,
            [reader = std::move(reader), url = m_node.url](std::stop_token) { return reader(url); },
            [this, key, store = std::move(store)](Value value) {
                m_chip.keepPreviewRead(key, {value, std::nullopt, {}});
                store(std::move(value));
                refresh();
            },
            [this, key](std::exception_ptr error) {
                const QString text = describeException(error);
                const QString outcome = QUuid::createUuid().toString();
                m_chip.keepPreviewRead(key, {{}, text, outcome});
                takeError(text, outcome);
                refresh();
            });
    }

    // Shows the facts and the error line.
    void refresh();
    void setTitle(const QString &title);
    void setFactValue(const QString &label, const QString &value);
    // The LCD panel's column, below the title.
    QVBoxLayout *titleColumn() const { return m_titleColumn; }
    // Adds `widget` after the error line, before the Save a Copy row.
    void addAfterErrorLine(QWidget *widget);

    const ChipPreviewReaders &readers() const { return m_readers; }

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restartLoad();
    // The key the `index`-th read of a load is kept under: this kind of preview, the file, its
    // size and date.
    QString readKey(int index) const;
    void takeError(const QString &text, const QString &outcomeKey);

    FileNode m_node;
    BrowseChipPreviews &m_chip;
    BrowseSessionViewModel &m_session;
    ChipPreviewReaders m_readers;
    std::optional<QString> m_loadError;
    QString m_loadErrorKey; // the outcome key of m_loadError
    int m_reads = 0;        // the reads the current load has started

    QVBoxLayout *m_column;
    M8Label *m_label;
    QVBoxLayout *m_titleColumn;
    ChipPreviewTitle *m_title;
    ChipControls *m_controls;
    QList<M8StatRow *> m_rows;
    M8AnnouncedLine<WrappedText> *m_error;
    SaveACopyRow *m_saveRow;

    std::stop_source m_load{std::nostopstate};
    ModelWorkers m_workers{this};
};

} // namespace quillo
