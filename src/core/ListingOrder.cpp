/*
 * Compares two names by one of two paths: a table lookup per character when both are printable
 * ASCII and the ranks are ready, otherwise the thread's collator on case-folded text. The table is
 * worked out once from that same collator's order.
 */
#include "core/ListingOrder.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <numeric>

namespace quillo::ListingOrder {

namespace {

// Compares names as listings are sorted: localized, without regard to case.
QCollator nameCollator()
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator made(locale);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    made.setNumericMode(false);
    return made;
}

bool isPrintableASCII(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

AsciiRanks::AsciiRanks(const QCollator &collator)
{
    if (collator.locale().language() != QLocale::English)
        return;
    std::array<char16_t, 0x7f - 0x20> glyphs{};
    std::iota(glyphs.begin(), glyphs.end(), char16_t(0x20));
    const auto compare = [&](char16_t a, char16_t b) {
        return collator.compare(QStringView(&a, 1), QStringView(&b, 1));
    };
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [&](char16_t a, char16_t b) { return compare(a, b) < 0; });
    // Ranks rise only where neighbours differ, so "a" and "A" share one when case is ignored; 95
    // characters fit easily into 8 bits.
    std::uint8_t rank = 1;
    for (std::size_t at = 0; at < glyphs.size(); ++at) {
        if (at > 0 && compare(glyphs[at - 1], glyphs[at]) != 0)
            ++rank;
        m_rank[glyphs[at]] = rank;
    }
    m_ready = true;
}

const QCollator &collator()
{
    // QCollator is reentrant but not thread-safe, so threads do not share one.
    thread_local const QCollator made = nameCollator();
    return made;
}

const AsciiRanks &asciiRanks()
{
    // Built with the collator of whichever thread asks first; afterwards the table is only read.
    static const AsciiRanks ranks(collator());
    return ranks;
}

int compare(const QString &a, const QString &b)
{
    const bool plainA = isPrintableASCII(a);
    const bool plainB = isPrintableASCII(b);
    if (plainA && plainB && asciiRanks().ready())
        return asciiRanks().compare(a, b);
    return collator().compare(plainA ? a : a.toCaseFolded(), plainB ? b : b.toCaseFolded());
}

} // namespace quillo::ListingOrder
