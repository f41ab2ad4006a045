#include <QDir>
#include <QImage>
#include <QSet>
#include <QtTest>

// Checks the gallery's screenshots (written by the screenshot test into KIVORA_GALLERY_PNG_DIR).
class TestGalleryPng : public QObject
{
    Q_OBJECT
private:
    static QImage load(const QString &name)
    {
        return QImage(QDir(qEnvironmentVariable("KIVORA_GALLERY_PNG_DIR")).filePath(name));
    }

    // Mean lightness of a sparse sample of pixels, 0 to 255.
    static double meanLightness(const QImage &image)
    {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                sum += QColor(image.pixel(x, y)).lightness();
                ++n;
            }
        }
        return n ? sum / n : 0;
    }

private Q_SLOTS:
    void screenshotIsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *scene : {"controls", "overlays"}) {
            for (const char *theme : {"light", "dark"}) {
                const QString name = QStringLiteral("%1-%2.png").arg(scene, theme);
                QTest::newRow(qPrintable(name)) << name;
            }
        }
    }

    void screenshotIsDrawn()
    {
        QFETCH(QString, name);
        const QImage image = load(name);
        QVERIFY2(!image.isNull(), qPrintable(name + " is missing or unreadable"));
        QCOMPARE(image.size(), QSize(1580, 1180));
        // A painted window of controls has many colours (text antialiasing, icons, fills); a
        // blank or single-fill capture has a handful.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() > 200, qPrintable(QString::number(colours.size())));
    }

    void themesAndScenesDiffer()
    {
        const QImage light = load("controls-light.png");
        const QImage dark = load("controls-dark.png");
        QVERIFY(!light.isNull() && !dark.isNull());
        QVERIFY(meanLightness(light) > 180);
        QVERIFY(meanLightness(dark) < 80);
        // The dialog's dimmed backdrop darkens the light window as a whole.
        QVERIFY(meanLightness(load("overlays-light.png")) < meanLightness(light) - 20);
    }
};

QTEST_GUILESS_MAIN(TestGalleryPng)
#include "test_gallery_png.moc"
