#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QWidget;

namespace quillo {

class WrappedText;

// The three text styles of the firmware banner and line, monospaced in both type modes and
// scaled with the type scale.
namespace FirmwareTextStyles {

QFont heading(); // 10, bold, tracked 1.2
QFont value();   // 11
QFont small();   // 9

// Wrapping text in `font`, its colour read from the theme when it paints.
WrappedText *text(const QString &text, QFont (*font)(), std::function<QColor()> colour,
                  QWidget *parent = nullptr);
// A banner title: upper case, heading style, the accent text colour.
WrappedText *title(const QString &text, QWidget *parent = nullptr);
// A banner line: upper case, heading style, ink1.
WrappedText *line(const QString &text, QWidget *parent = nullptr);

} // namespace FirmwareTextStyles

} // namespace quillo
