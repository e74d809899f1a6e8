#pragma once

#include "cardui/SetSheetDialog.h"

namespace quillo {

class M8GhostButton;

// Stands in for the stage sheet while the browse tab has no pending-edit store: "STAGING IS
// NOT AVAILABLE" and "Close". Binds no key. The owner closes the sheet. GUI thread.
class SetNoStoreSheet : public SetSheetDialog
{
    Q_OBJECT

public:
    static inline const QString kMessage = QStringLiteral("STAGING IS NOT AVAILABLE");

    explicit SetNoStoreSheet(QWidget *parent = nullptr);

    M8GhostButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeChosen();

private:
    M8GhostButton *m_close;
};

} // namespace quillo
