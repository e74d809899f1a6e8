#pragma once

#include "keys/AppAction.h"
#include "keys/KeyBinding.h"
#include "keys/KeyPreset.h"

#include <QByteArray>
#include <QMap>

#include <optional>

namespace quillo {

// The user's own keys: a base preset and per-action changes. An override with a binding
// replaces the preset's key, one without ("unbound") removes it; an action without an override
// keeps the base's key. Only customizable actions have overrides. A plain value.
struct CustomKeys {
    KeyPreset base = KeyPreset::quillo;
    QMap<AppAction, std::optional<KeyBinding>> overrides;

    bool operator==(const CustomKeys &) const = default;

    // The stored form: UTF-8 JSON, sorted keys, no white space, version 1:
    //   {"base":"logic","overrides":{"editor.playStop":{"key":{"special":{"_0":36}},
    //    "modifiers":0},"editor.trimEnd":"unbound"},"version":1}
    // Nothing when a value cannot be written faithfully (a character that is not valid text).
    static std::optional<QByteArray> encode(const CustomKeys &keys);
    // Never fails: unreadable data, a missing or unknown base, or members of the wrong type give
    // the default (Standard, no overrides); an override for an unknown or fixed action, or
    // whose value is neither "unbound" nor a supported binding, is dropped.
    static CustomKeys decode(const std::optional<QByteArray> &data);
};

} // namespace quillo
