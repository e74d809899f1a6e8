#pragma once

class QWidget;

namespace quillo {

// The sample editor's window, when one is open (GUI thread). No editor window exists yet.
class SampleEditorWindowController
{
public:
    static SampleEditorWindowController &shared();

    // The open editor window; nullptr when none is open.
    QWidget *window() const;
    bool isOpen() const { return window() != nullptr; }
    // Brings the open editor window forward; does nothing when none is open.
    void bringToFront();
};

} // namespace quillo
