#pragma once

#include "design/components/M8ScreenPlaceholder.h"

namespace quillo {

class BackupViewModel;

// The BACKUP tab's screen over the application's backup model. For now a placeholder that
// counts the detected cards. GUI thread.
class BackupView : public M8ScreenPlaceholder
{
    Q_OBJECT

public:
    explicit BackupView(BackupViewModel &backup, QWidget *parent = nullptr);

    BackupViewModel &backup() const { return m_backup; }

private:
    void refresh();

    BackupViewModel &m_backup;
};

} // namespace quillo
