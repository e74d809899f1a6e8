#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quillo {

class BackupCardPanel;
class LineText;
class M8NumberStepper;
class M8Toggle;

// The options block of an idle card: verification, rotation with the number kept and, for an
// M8 card, ejecting when done. Each control writes its global setting at once and follows the
// settings store. GUI thread.
class BackupOptions : public QWidget
{
public:
    explicit BackupOptions(BackupCardPanel &panel);

    M8Toggle *verifyToggle() const { return m_verify; }
    M8Toggle *rotateToggle() const { return m_rotate; }
    M8Toggle *ejectToggle() const { return m_eject; } // nullptr for a card of another kind
    M8NumberStepper *keepStepper() const { return m_keep; }
    QString rotationSubtitle() const;
    QString snapshotUnit() const;

    void refresh();

private:
    BackupCardPanel &m_panel;
    M8Toggle *m_verify = nullptr;
    M8Toggle *m_rotate = nullptr;
    M8Toggle *m_eject = nullptr;
    M8NumberStepper *m_keep = nullptr;
    LineText *m_rotationSubtitle = nullptr;
    LineText *m_unit = nullptr;
    QWidget *m_keepGroup = nullptr;
};

} // namespace quillo
