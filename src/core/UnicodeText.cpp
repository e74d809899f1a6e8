#include "core/UnicodeText.h"

#include <algorithm>

namespace quillo::UnicodeText {

QString precomposed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString comparisonKey(const QString &text)
{
    return precomposed(text).toCaseFolded();
}

bool scalarLess(QStringView a, QStringView b)
{
    // UTF-16 order matches code point order except that surrogates (D800-DFFF) must sort
    // after E000-FFFF; shifting both ranges fixes that at the first differing unit.
    const auto rank = [](char16_t c) -> char16_t {
        if (c >= 0xE000)
            return static_cast<char16_t>(c - 0x800);
        if (c >= 0xD800)
            return static_cast<char16_t>(c + 0x2000);
        return c;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return rank(x) < rank(y);
    }
    return a.size() < b.size();
}

} // namespace quillo::UnicodeText
