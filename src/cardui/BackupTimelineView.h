#pragma once

#include "backup/BackupRepository.h"
#include "core/BackupVersion.h"
#include "design/components/ScrollArea.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QHBoxLayout;

namespace quillo {

class BusyIndicator;
class LineText;
class M8Badge;
class M8GhostButton;
class M8IconButton;
class WrappedText;

// One version's card in the timeline. GUI thread.
class BackupTimelineRow : public QWidget
{
    Q_OBJECT

public:
    explicit BackupTimelineRow(const BackupVersion &version, bool selected,
                               QWidget *parent = nullptr);

    const BackupVersion &version() const { return m_version; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The clickable text block (name, badges, facts, note).
    QWidget *textBlock() const { return m_textBlock; }
    LineText *dateText() const { return m_date; }
    LineText *sizeText() const { return m_size; }
    BusyIndicator *sizeSpinner() const { return m_spinner; }
    M8Badge *latestBadge() const { return m_latest; }
    M8Badge *pendingBadge() const { return m_pending; }
    WrappedText *noteText() const { return m_note; }
    // Absent buttons are nullptr.
    M8GhostButton *applyButton() const { return m_apply; }
    M8IconButton *noteButton() const { return m_noteButton; }
    M8IconButton *browseButton() const { return m_browse; }
    M8IconButton *exportButton() const { return m_export; }
    M8IconButton *trashButton() const { return m_trash; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class BackupTimelineView;

    BackupVersion m_version;
    bool m_selected;
    QGraphicsDropShadowEffect *m_glow = nullptr;
    QWidget *m_textBlock = nullptr;
    LineText *m_date = nullptr;
    QHBoxLayout *m_facts = nullptr; // date, then size or spinner
    LineText *m_size = nullptr;
    BusyIndicator *m_spinner = nullptr;
    M8Badge *m_latest = nullptr;
    M8Badge *m_pending = nullptr;
    WrappedText *m_note = nullptr;
    M8GhostButton *m_apply = nullptr;
    M8IconButton *m_noteButton = nullptr;
    M8IconButton *m_browse = nullptr;
    M8IconButton *m_export = nullptr;
    M8IconButton *m_trash = nullptr;
};

// The versions of one backup set as a scrolling column of cards, one per version: its name, the
// LATEST and pending badges, date and size, note, and the actions apply, note, browse, export
// and trash. It owns no data: it shows its inputs and hands every action to its host's callbacks
// on the GUI thread. The host sets new inputs whenever they change.
class BackupTimelineView : public ScrollArea
{
public:
    using VersionAction = std::function<void(const BackupVersion &)>;

    struct Inputs {
        QList<BackupVersion> versions; // the rows, in this order
        std::optional<BackupVersion> selectedVersion;
        QHash<QString, QString> versionNotes; // by version url
        QHash<QString, qint64> versionSizes;  // by version url
        bool isLoadingVersionSizes = false;
        bool isExporting = false;
        // While exporting every export button is off but this version's, which started the
        // export: it keeps the focus, and its press does nothing until the export is over.
        std::optional<BackupVersion> exportingVersion;
        QHash<QString, int> pendingEditCounts; // by version folder name
        VersionAction onSelect;
        // Empty: the note and browse buttons are not shown.
        VersionAction onEditNote;
        VersionAction onBrowse;
        VersionAction onExport;
        VersionAction onApplyPending; // empty: no APPLY button
        // Why a version may not go to the Trash now; asked only with onTrash set.
        std::function<std::optional<VersionTrashRefusal>(const BackupVersion &)> trashRefusal;
        VersionAction onTrash; // empty: no trash button
    };

    explicit BackupTimelineView(Inputs inputs, QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    // Shows new inputs, keeping the scroll position: the rows are filled in anew (a size and its
    // spinner come and go in place), and built anew only when a row or one of its other parts
    // comes or goes.
    void setInputs(Inputs inputs);

    QList<BackupTimelineRow *> rows() const { return m_rows; }
    // Called each time the rows have been built anew (none by default).
    void setOnRowsBuilt(std::function<void()> onBuilt) { m_onRowsBuilt = std::move(onBuilt); }

    // "Apply this rotation's 2 staged edits to the selected target card (…)".
    static QString applyTooltip(int count);
    // "Move to Trash", or with a refusal "Move to Trash — " and its text.
    static QString trashLabel(const std::optional<VersionTrashRefusal> &refusal);
    // What assistive technology calls a row's `action`, as every row has the same ones: the
    // action and the version it acts on, "Export as ZIP, backup-2024-03-02-101500", and a
    // refusal's `reason` after " — ".
    static QString actionName(const QString &action, const BackupVersion &version,
                              const QString &reason = {});

private:
    // What a row is built of: its version and which of its parts it shows.
    struct RowShape {
        BackupVersion version;
        bool pending = false;
        bool note = false;
        bool apply = false;
        bool noteButton = false;
        bool browse = false;
        bool trash = false;

        friend bool operator==(const RowShape &, const RowShape &) = default;
    };

    void rebuild();
    RowShape rowShape(const BackupVersion &version) const;
    BackupTimelineRow *makeRow(const BackupVersion &version);
    void fillRow(BackupTimelineRow &row);
    // Whether the version's export button is on.
    bool exportsOn(const BackupVersion &version) const;
    // Shows the version's size, its spinner while sizes load, or neither.
    void fillSize(BackupTimelineRow &row);
    // Shows `action` as the button's tooltip and names it by actionName().
    static void labelAction(M8IconButton &button, const QString &action,
                            const BackupVersion &version);
    // The trash button's tooltip trashLabel() and its name.
    static void labelTrash(M8IconButton &button, const std::optional<VersionTrashRefusal> &refusal,
                           const BackupVersion &version);

    Inputs m_inputs;
    QWidget *m_column = nullptr;
    QList<BackupTimelineRow *> m_rows;
    std::function<void()> m_onRowsBuilt;
    QList<RowShape> m_shapes;
};

} // namespace quillo
