#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Horalog"));
    QMessageBox::information(nullptr, QStringLiteral("Horalog"), QStringLiteral("Horalog is not complete yet."));
    return 0;
}
