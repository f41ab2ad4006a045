// Makes the program's icon from its logo (the login screen's "K" on its orange square): an icon
// group file with the sizes a window, a tray and a notification ask for, and a PNG of each size.
// Runs on the build machine:
//   app_icon_generator logo.png out.ico out_dir_for_pngs
// The PNGs are written as app_icon_<side>.png. Each size is scaled from the logo with area
// averaging; the icon holds them as 32-bit bitmaps with alpha, which every reader of icon files
// (Windows, Qt, GdkPixbuf) takes.

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <vector>

namespace {

constexpr int kSides[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A BITMAPINFOHEADER image: BGRA rows bottom first, then an all-zero AND mask (alpha rules).
QByteArray bitmapEntry(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int side = argb.width();
    const quint32 maskRow = quint32((side + 31) / 32 * 4);
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(side));
    put32(out, quint32(side * 2)); // colour rows and mask rows
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, quint32(side * side * 4) + maskRow * quint32(side));
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int row = side - 1; row >= 0; --row) {
        const auto *pixels = reinterpret_cast<const QRgb *>(argb.constScanLine(row));
        for (int column = 0; column < side; ++column) {
            const QRgb p = pixels[column];
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
            out.append(char(qAlpha(p)));
        }
    }
    out.append(QByteArray(int(maskRow) * side, '\0'));
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s logo.png out.ico png_dir\n", argv[0]);
        return 2;
    }
    QImage logo(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull() || logo.width() != logo.height()) {
        std::fprintf(stderr, "app_icon_generator: %s is not a square image\n", argv[1]);
        return 1;
    }
    logo = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QDir pngDir(QString::fromLocal8Bit(argv[3]));
    if (!pngDir.exists() && !QDir().mkpath(pngDir.path())) {
        std::fprintf(stderr, "app_icon_generator: cannot make %s\n", argv[3]);
        return 1;
    }

    std::vector<QByteArray> entries;
    for (int side : kSides) {
        const QImage image =
            logo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        if (!image.save(pngDir.filePath(QStringLiteral("app_icon_%1.png").arg(side)), "PNG")) {
            std::fprintf(stderr, "app_icon_generator: cannot write the %d pixel PNG\n", side);
            return 1;
        }
        entries.push_back(bitmapEntry(image));
    }

    QByteArray file;
    put16(file, 0);
    put16(file, 1); // an icon
    put16(file, quint32(entries.size()));
    quint32 offset = quint32(6 + 16 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const int side = kSides[i];
        file.append(char(side >= 256 ? 0 : side));
        file.append(char(side >= 256 ? 0 : side));
        file.append('\0'); // no palette
        file.append('\0');
        put16(file, 1);
        put16(file, 32);
        put32(file, quint32(entries[i].size()));
        put32(file, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray &entry : entries)
        file.append(entry);
    if (!write(QString::fromLocal8Bit(argv[2]), file)) {
        std::fprintf(stderr, "app_icon_generator: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
