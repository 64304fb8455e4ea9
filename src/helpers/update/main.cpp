// Update: copies a new program version into the data folders.

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    return 0;
}
