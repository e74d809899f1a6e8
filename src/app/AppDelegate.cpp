#include "app/AppDelegate.h"

#include <QCoreApplication>

namespace quillo {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{}

void AppDelegate::requestQuit(QuitSource)
{
    QCoreApplication::quit();
}

} // namespace quillo
