#include "core/appident.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Horalog"));
    // The debug-message sender lives as long as the program; a program file
    // of an unknown name reports itself to a local logger.
    hl::StartGlobalDebugSender(QCoreApplication::applicationFilePath());
    QMessageBox::information(nullptr, QStringLiteral("Horalog"), QStringLiteral("Horalog is not complete yet."));
    hl::StopGlobalDebugSender();
    return 0;
}
