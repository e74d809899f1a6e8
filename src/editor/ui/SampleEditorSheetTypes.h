#pragma once

namespace quillo {

// Which part of the editor holds the keyboard.
enum class EditorKeyFocus { editor, waveform };
// The SLICE page's marker mode.
enum class SampleSliceMode { off, add, remove };

} // namespace quillo
