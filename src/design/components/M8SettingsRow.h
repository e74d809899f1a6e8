#pragma once

#include "design/components/OverhangContainer.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLabel;

namespace quillo {

class WrappedText;

// One setting: its label (rich text, so inline styling shows) and an optional description on
// the leading side, its control at the trailing edge, both centred vertically. The control is
// any widget; the row takes ownership and, when it has no accessible name, names it by the
// label. GUI thread.
class M8SettingsRow : public OverhangContainer
{
    Q_OBJECT

public:
    static constexpr double kSpacing = 24.0;
    static constexpr double kTextSpacing = 3.0;
    static constexpr double kDescriptionMaxWidth = 420.0;
    static constexpr double kDescriptionLineSpacing = 2.0;

    M8SettingsRow(const QString &label, const std::optional<QString> &description, QWidget *control,
                  QWidget *parent = nullptr);

    QLabel *labelText() const { return m_label; }
    WrappedText *descriptionText() const { return m_description; }
    QWidget *control() const { return m_control; }

    // The label's font: the title role (13), semibold.
    static QFont labelFont();

private:
    void applyTheme();

    QLabel *m_label;
    WrappedText *m_description = nullptr;
    QPointer<QWidget> m_control;
};

} // namespace quillo
