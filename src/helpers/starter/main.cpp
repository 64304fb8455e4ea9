// tellboot: the starter that prepares the till's tables and then starts tellarix.

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tellboot"));
    return 0;
}
