#include "editor/ui/SampleEditorWindowController.h"

#include <QWidget>

namespace quillo {

SampleEditorWindowController &SampleEditorWindowController::shared()
{
    static SampleEditorWindowController controller;
    return controller;
}

QWidget *SampleEditorWindowController::window() const
{
    return nullptr;
}

void SampleEditorWindowController::bringToFront()
{
    if (QWidget *editor = window()) {
        editor->show();
        editor->raise();
        editor->activateWindow();
    }
}

} // namespace quillo
