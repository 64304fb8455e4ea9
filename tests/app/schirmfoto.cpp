// vd_schirmfoto <file.png> [x y w h]: saves what the X server of DISPLAY shows (the whole
// screen, or the rectangle in screen coordinates) as a PNG. It reads the screen itself, as
// the server composes it from all windows, not the contents of one window.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 && args.size() != 5) {
        std::fprintf(stderr, "usage: vd_schirmfoto <file.png> [x y w h]\n");
        return 2;
    }
    QScreen* schirm = QGuiApplication::primaryScreen();
    if (!schirm) {
        std::fprintf(stderr, "vd_schirmfoto: no screen\n");
        return 1;
    }
    int x = 0, y = 0, w = -1, h = -1;
    if (args.size() == 5) {
        x = args[1].toInt();
        y = args[2].toInt();
        w = args[3].toInt();
        h = args[4].toInt();
    }
    const QPixmap bild = schirm->grabWindow(0, x, y, w, h);
    if (bild.isNull() || !bild.save(args[0], "PNG")) {
        std::fprintf(stderr, "vd_schirmfoto: cannot grab or save %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
