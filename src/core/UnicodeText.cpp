#include "core/UnicodeText.h"

#include "core/Check.h"

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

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

bool hasNonASCII(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
}

QString folded(const QString &text)
{
    if (!hasNonASCII(text))
        return text.toLower();
    QString bare = text.normalized(QString::NormalizationForm_D);
    bare.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    // Full case folding ("ß" to "ss", "ﬁ" to "fi"), which QString::toCaseFolded does not do. No
    // code unit folds to more than three.
    QString folding(bare.size() * 3, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(
        reinterpret_cast<UChar *>(folding.data()), static_cast<int32_t>(folding.size()),
        reinterpret_cast<const UChar *>(bare.constData()), static_cast<int32_t>(bare.size()),
        U_FOLD_CASE_DEFAULT, &status);
    QUILLO_CHECK(U_SUCCESS(status), return bare.toCaseFolded());
    folding.truncate(length);
    return folding.normalized(QString::NormalizationForm_C);
}

bool hidesInName(char32_t scalar)
{
    return (scalar >= 0x80 && scalar <= 0x9F) || QChar::category(scalar) == QChar::Other_Format;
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
