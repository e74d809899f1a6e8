/*
 * Writes the user's key changes as compact JSON and reads them back. Encoding gives up as a whole
 * on text it cannot store, while decoding falls back to the defaults when the outer structure is
 * wrong and drops single overrides that are.
 */
#include "keys/CustomKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quillo {

namespace {

const QString kUnbound = QStringLiteral("unbound");

bool isWholeNumber(const QJsonValue &value)
{
    return value.isDouble() && std::floor(value.toDouble()) == value.toDouble();
}

} // namespace

std::optional<QByteArray> CustomKeys::encode(const CustomKeys &keys)
{
    QJsonObject overrides;
    for (auto it = keys.overrides.cbegin(); it != keys.overrides.cend(); ++it) {
        if (!it.value()) {
            overrides.insert(it.key().id(), kUnbound);
            continue;
        }
        // An unpaired surrogate has no UTF-8 form; one such override stops the whole encoding.
        if (!it.value()->key().string().isValidUtf16())
            return std::nullopt;
        overrides.insert(it.key().id(), it.value()->toJson());
    }
    // QJsonObject keeps its members sorted by name.
    const QJsonObject stored{{QStringLiteral("version"), 1},
                             {QStringLiteral("base"), keys.base.rawValue()},
                             {QStringLiteral("overrides"), overrides}};
    return QJsonDocument(stored).toJson(QJsonDocument::Compact);
}

CustomKeys CustomKeys::decode(const std::optional<QByteArray> &data)
{
    if (!data)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return {};
    const QJsonObject stored = document.object();

    const QJsonValue version = stored.value(u"version");
    // A missing or null version passes, and so does any whole number: 2 is read like 1, but 1.5 or
    // "1" gives the defaults.
    if (!version.isUndefined() && !version.isNull() && !isWholeNumber(version))
        return {};
    const std::optional<KeyPreset> base = KeyPreset::fromJson(stored.value(u"base"));
    if (!base)
        return {};
    const QJsonValue overridesValue = stored.value(u"overrides");
    if (!overridesValue.isUndefined() && !overridesValue.isNull() && !overridesValue.isObject())
        return {};

    CustomKeys keys;
    keys.base = *base;
    // Null or missing overrides become an empty object here, so the base stands alone.
    const QJsonObject overrides = overridesValue.toObject();
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        const std::optional<AppAction> action = AppAction::fromId(it.key());
        if (!action || !action->isCustomizable())
            continue;
        // Tested before `KeyBinding::fromJson`, which takes only objects and would reject the
        // string; the removed key would then come back from the base.
        if (it.value() == QJsonValue(kUnbound)) {
            keys.overrides.insert(*action, std::nullopt);
            continue;
        }
        const std::optional<KeyBinding> binding = KeyBinding::fromJson(it.value());
        // A well-formed binding can still be unusable, such as a physical key with Ctrl; without
        // an entry the action keeps the base's key.
        if (binding && binding->isSupported())
            keys.overrides.insert(*action, *binding);
    }
    return keys;
}

} // namespace quillo
