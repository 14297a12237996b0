// Writes the program icon as a PNG file, for desktop menus:
//   kz_icon_export <file.png> <size>
#include <cstdio>

#include <QGuiApplication>

#include "MeterPictures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kz_icon_export <file.png> <size>\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    if (size < 16 || size > 1024 ||
        !kz::ProgramIconImage(size).save(QString::fromLocal8Bit(argv[1])))
        return 1;
    return 0;
}
