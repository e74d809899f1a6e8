#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillo {

class LineText;
class M8Badge;
class M8LEDToggle;
class SampleEditorSheet;

// What the FX page adds to the page bar while it shows: the Tail switch and the status line of
// the effect chain. Follows the model and the sheet's catalogue; GUI thread.
class SampleEditorFxBarItems : public QWidget
{
public:
    static inline const QString kTailHelp =
        QStringLiteral("Let the effects ring out past the trimmed end; the file gets longer");
    static inline const QString kMissingHelp = QStringLiteral(
        "Export and staging stop until the plugin is installed or the slot is removed");
    static inline const QString kNoSignalHelp =
        QStringLiteral("MATCH or TO TARGET found nothing to measure in the trim; the gains stay "
                       "as they were");

    // What the status line reads from.
    struct StatusInputs {
        bool loading = false;
        std::set<int> missing;
        std::vector<std::string> effectNames; // by slot
        std::optional<int> matching;
        std::optional<int> targeting;
        std::optional<int> noSignal;
        bool catalogEmpty = true;
        bool catalogLoaded = false;
    };
    struct Status {
        QString text;
        bool badge = false; // a warn badge, else plain text
        std::optional<QString> help;
        friend bool operator==(const Status &, const Status &) = default;
    };
    // The first that holds: loading, missing plug-ins, a running MATCH or TO TARGET, no signal,
    // the catalogue being read or found empty; none otherwise.
    static std::optional<Status> status(const StatusInputs &inputs);

    explicit SampleEditorFxBarItems(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8LEDToggle *tailSwitch() const { return m_tail; }
    // The status shown now; none when the line is empty.
    const std::optional<Status> &shownStatus() const { return m_status; }
    LineText *statusText() const { return m_text; }
    M8Badge *statusBadge() const { return m_badge; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitBadge();

    SampleEditorSheet &m_sheet;
    M8LEDToggle *m_tail;
    LineText *m_text;
    M8Badge *m_badge;
    std::optional<Status> m_status;
};

} // namespace quillo
