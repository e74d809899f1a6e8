#pragma once

#include "browse/SampleSetStore.h"
#include "cardui/SetSheetDialog.h"

#include <optional>

namespace quillo {

class M8DangerButton;
class M8GhostButton;
class WrappedText;

// Confirms deleting a set and says how much goes with it: "DELETE <NAME>?" over "Its R
// references and S subsets go. …". "Cancel" (also Escape) cancels; "Delete Set" has no key.
// The owner closes the sheet. GUI thread.
class SetDeleteSheet : public SetSheetDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;

    // R: the references of the set and of every set below it; S: the sets below it.
    struct Counts {
        int references = 0;
        int subsets = 0;
        bool operator==(const Counts &) const = default;
    };
    static Counts subtreeCounts(const std::optional<SampleSet> &set);
    // "DELETE <NAME>?", "DELETE THE SET?" without a set.
    static QString title(const std::optional<SampleSet> &set);
    static QString body(const std::optional<SampleSet> &set);

    explicit SetDeleteSheet(const std::optional<SampleSet> &set, QWidget *parent = nullptr);

    // The set as the store holds it now (none once it is gone).
    void setSet(const std::optional<SampleSet> &set);
    QString titleText() const;
    QString bodyText() const;
    M8DangerButton *deleteButton() const { return m_delete; }
    M8GhostButton *cancelButtonWidget() const { return m_cancelButton; }

Q_SIGNALS:
    void deleteChosen();
    void cancelled();

private:
    WrappedText *m_title;
    WrappedText *m_body;
    M8GhostButton *m_cancelButton;
    M8DangerButton *m_delete;
};

} // namespace quillo
