#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QWidget>

namespace quillo::test {

// Saves a picture of `widget` as gallery/<name>.png beside the test program, to look at.
inline bool saveToGallery(QWidget &widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    return widget.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace quillo::test
