#pragma once

#include <QWidget>

namespace quillo {

class LineText;
class M8Announcement;
class M8FlowTabs;
class M8GhostButton;
class M8IconButton;
class M8MIDILearnButton;
class SampleEditorSheet;

// The row that chooses the editor's page (TRIM, SLICE, LOOP, FX, OUTPUT) and carries undo,
// redo and, where there is room, the zoom readout. Mirrors the model's page; GUI thread.
class SampleEditorPageBar : public QWidget
{
public:
    static inline const QString kTabsName = QStringLiteral("Pages");
    static inline const QString kTabsHelp = QStringLiteral("Pages — keys 1 to 5");
    static inline const QString kMIDIHelp = QStringLiteral(
        "The MIDI window: what is learned, each mapping's options, the last messages");

    explicit SampleEditorPageBar(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8FlowTabs *tabs() const { return m_tabs; }
    M8GhostButton *midiButton() const { return m_midiButton; }
    M8MIDILearnButton *learnButton() const { return m_learnButton; }
    M8IconButton *undoButton() const { return m_undo; }
    M8IconButton *redoButton() const { return m_redo; }
    LineText *zoomReadout() const { return m_zoom; }
    // The zoom group shows only while the full row fits.
    bool showsZoom() const;
    // Tells assistive technology the page now shown ("LOOP page"), once: for a page chosen by
    // its key, which moves no focus to say it.
    void tellPage();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void fitZoomGroup();

    SampleEditorSheet &m_sheet;
    M8FlowTabs *m_tabs;
    M8GhostButton *m_midiButton;
    M8MIDILearnButton *m_learnButton;
    M8IconButton *m_undo;
    M8IconButton *m_redo;
    QWidget *m_zoomGroup;
    LineText *m_zoom;
    // Nothing on screen: the tabs show the page it tells.
    M8Announcement *m_pageTold;
};

} // namespace quillo
