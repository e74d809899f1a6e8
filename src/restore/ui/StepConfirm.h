#pragma once

#include "design/components/M8QuestionBox.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;

namespace quillo {

class M8LCDPanel;
class RestoreViewModel;
struct SDCard;

// The restore wizard's review page: what the restore will do (source, target, mode, set label,
// version, selection, songs, auto-included samples, the version's note), the overwrite policy,
// and "Preview", which starts the dry run and shows the preview. A reader hears it as a question
// as the focus enters it: the lead sentence, then its texts, each row one text with its label;
// its description holds the review too. GUI thread.
class StepConfirm : public M8QuestionBox
{
    Q_OBJECT

public:
    struct Row {
        QString label;
        QString value;
        bool mono = false; // the value in the mono value face, else the body font

        bool operator==(const Row &) const = default;
    };

    StepConfirm(RestoreViewModel &vm, QWidget *parent = nullptr);

    // The review table's rows for the model's state, in order.
    static QList<Row> rows(const RestoreViewModel &vm);
    // "<mount path> · ···<last 8 of the id>", or "—".
    static QString targetText(const std::optional<SDCard> &target);
    // "Songs only", "2 root folder(s) + 3 subpath(s)" or "2 root folder(s)".
    static QString selectionText(bool individualSongs, qsizetype roots, qsizetype subpaths);
    // "Full Songs/ folder", "No songs found in Songs/" or "5 selected — a, b, c +2 more".
    static QString songsText(bool individualSongs, bool hasSongs, int selected,
                             const QStringList &names);
    // The lead sentence's end for the current mode.
    static QString leadEnding(bool foldersMode);

    const QList<Row> &shownRows() const { return m_rows; }

private:
    void sync();

    RestoreViewModel &m_vm;
    QList<Row> m_rows;
    M8LCDPanel *m_table = nullptr;
    QLabel *m_lead = nullptr;
    QFrame *m_policy = nullptr;
    QLabel *m_policyNote = nullptr;
};

} // namespace quillo
