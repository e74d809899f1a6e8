#pragma once

#include <QWidget>

namespace quillo {

class LogView;
class M8GhostButton;
class RestoreViewModel;

// The restore wizard's page while the restore runs: a pulsing dot with "RESTORING…", the
// show-only-progress button, Cancel and the run's live log. GUI thread.
class StepRunning : public QWidget
{
public:
    StepRunning(RestoreViewModel &vm, QWidget *parent = nullptr);

    M8GhostButton *cancelButton() const { return m_cancel; }
    LogView *log() const { return m_log; }

private:
    RestoreViewModel &m_vm;
    M8GhostButton *m_cancel = nullptr;
    LogView *m_log = nullptr;
};

} // namespace quillo
