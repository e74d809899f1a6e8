#pragma once

namespace quillo {

// Routes what the sound libraries would print on the terminal (ALSA's error lines, which its
// PulseAudio plug-in's also go through) into the debug messages of quillo.platform.soundlibrary:
// a user sees them only with `--verbose`. Once per process; any thread.
void routeSoundLibraryMessages();

} // namespace quillo
