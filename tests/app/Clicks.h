#pragma once

#include "design/components/M8TextButton.h"
#include "support/Wait.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillo::test {

// A left click in the middle of `widget`.
inline void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The shown button of type T titled `title` in `scope`, or null; waits for it, since sections
// rebuilt by a model's signals show theirs on a later event-loop turn.
template <typename T = M8TextButton> T *shownButton(const QWidget &scope, const QString &title)
{
    T *found = nullptr;
    waitUntil([&] {
        for (T *candidate : scope.findChildren<T *>())
            if (candidate->title() == title && candidate->isVisibleTo(&scope))
                found = candidate;
        return found != nullptr;
    });
    return found;
}

} // namespace quillo::test
