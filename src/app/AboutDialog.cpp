#include "app/AboutDialog.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace quillo {

void showAboutDialog(QWidget *parent)
{
    QMessageBox::about(parent, QStringLiteral("About Quillo"),
                       QStringLiteral("Quillo ") + QCoreApplication::applicationVersion());
}

} // namespace quillo
