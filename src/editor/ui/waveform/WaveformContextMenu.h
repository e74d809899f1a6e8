/*
 * Keeps the menu's labels and tooltips as inline constants, one shared instance for all files that
 * include them; two of them are prefixes completed when the menu is built.
 */
#pragma once

#include <QString>

// The texts of the waveform's context menu (built by WaveformInput::buildContextMenu).
namespace quillo::WaveformContextMenu {

// Put before the label of a toggle that is on, as in "✓ REVERSE"; the trailing space separates the
// two.
inline const QString kChecked = QStringLiteral("✓ ");
// Ends in a space because the slice number follows, counted from 1: index 2 reads "PLAY SLICE 3".
inline const QString kPlaySlice = QStringLiteral("PLAY SLICE ");
inline const QString kReverse = QStringLiteral("REVERSE");
inline const QString kNormalize = QStringLiteral("NORMALIZE SLICE");
inline const QString kResetGain = QStringLiteral("RESET GAIN");
inline const QString kResetFades = QStringLiteral("RESET FADES");
inline const QString kZoomToSlice = QStringLiteral("ZOOM TO SLICE");
inline const QString kExportSlice = QStringLiteral("EXPORT SLICE…");
inline const QString kStageSlice = QStringLiteral("STAGE SLICE FOR CARD…");
inline const QString kDeleteMarker = QStringLiteral("DELETE MARKER");
inline const QString kAddMarker = QStringLiteral("ADD MARKER HERE");
inline const QString kExportHelp =
    QStringLiteral("Writes this slice on its own. The sample's own fade in and fade out are not "
                   "applied — only the slice's.");
inline const QString kStageHelp =
    QStringLiteral("Stages this slice as its own file. The sample's own fade in and fade out are "
                   "not applied — only the slice's.");

} // namespace quillo::WaveformContextMenu
