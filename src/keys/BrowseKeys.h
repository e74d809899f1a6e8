#pragma once

#include "keys/AppAction.h"
#include "keys/CustomKeys.h"
#include "keys/KeyBinding.h"

#include <QList>

#include <optional>

class QKeyEvent;
class QSettings;

namespace quillo {

// The browse tab's list keys: which browse action a key press means under the user's keys.
// Pure; GUI thread only for the event reading.
namespace BrowseKeys {

// The actions the file lists answer, in the order a press is looked up.
const QList<AppAction> &listActions();

// The browse action of `stroke` under `keys`, with the lists' modifier rules: up, down, enter,
// leave, play, open and stop take their key with any further modifiers and also repeat; the
// add-to-set key works with its own modifiers give or take Shift, the reveal key only with its
// own modifiers exactly, and neither repeats. A binding with exactly the pressed modifiers is
// preferred to one that tolerates them. Nothing for any other press.
std::optional<AppAction> actionForKey(const KeyStroke &stroke, const CustomKeys &keys);

// The press as a stroke (KeyMapStore::keyPress). A press without a native key code, as a
// synthesised event has, takes its code from its Qt key and its characters from its text.
KeyStroke stroke(const QKeyEvent &event);

// The keys in effect as `defaults` holds them now: the chosen preset, or the custom keys.
CustomKeys keysInSettings(QSettings &defaults);

} // namespace BrowseKeys

} // namespace quillo
