#pragma once

#include "keys/AppAction.h"
#include "keys/KeyBinding.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace quillo {

// One of the two shipped key tables: `quillo` ("Standard") and `logic` (Standard with seven
// editor keys as Logic Pro has them). Stored by its raw value. A plain value, any thread.
class KeyPreset
{
public:
    enum Case : quint8 { quillo, logic };

    constexpr KeyPreset(Case value) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    static const QList<KeyPreset> &allCases();
    // "quillo" or "logic".
    QString rawValue() const;
    // Exactly a raw value; nothing for any other text.
    static std::optional<KeyPreset> fromRawValue(QStringView raw);
    QJsonValue toJson() const { return rawValue(); }
    static std::optional<KeyPreset> fromJson(const QJsonValue &value);

    // The Standard table: every action but `toggleClick` (62).
    static const QHash<AppAction, KeyBinding> &defaultBindings();
    // The seven keys Logic puts over the Standard table.
    static const QHash<AppAction, KeyBinding> &logicOverrides();
    // The preset's table, merged anew on every call.
    QHash<AppAction, KeyBinding> bindings() const;
    // The preset's key of one action; nothing when the table has none.
    std::optional<KeyBinding> binding(AppAction action) const;

private:
    Case m_case;
};

// The active key set: a preset or the user's custom keys.
class KeySet
{
public:
    static KeySet preset(KeyPreset value) { return KeySet(value); }
    static KeySet custom() { return KeySet(std::nullopt); }
    // The order of the preset picker: Standard, Logic, Custom.
    static const QList<KeySet> &allCases();

    bool isCustom() const { return !m_preset.has_value(); }
    // The preset; nothing for `custom`.
    std::optional<KeyPreset> presetValue() const { return m_preset; }
    // "quillo", "logic" or "custom": the stored name.
    QString rawValue() const;

    bool operator==(const KeySet &other) const { return m_preset == other.m_preset; }

private:
    explicit KeySet(std::optional<KeyPreset> value) : m_preset(value) {}

    std::optional<KeyPreset> m_preset;
};

} // namespace quillo
