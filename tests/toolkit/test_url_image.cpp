/*
 * Checks the image widget's load cycle against files written to a temporary directory. A readable
 * file moves it from Empty through Loading to Loaded and paints the image. Unreadable or absent
 * files end in Failed and paint the same pixels as the empty widget. Replacing the URL mid-load
 * must leave only the newer result and its signals, and deleting the widget mid-load must leave
 * later events with nothing to touch.
 */
#include "toolkit/url_image.h"

#include <QTemporaryDir>
#include <QtTest>

using toolkit::UrlImage;
using State = UrlImage::State;

class TestUrlImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsOrShowsThePlaceholder()
    {
        QTemporaryDir dir;
        QImage red(8, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString good = dir.filePath("good.png");
        QVERIFY(red.save(good));
        QFile junk(dir.filePath("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not an image") > 0);
        junk.close();

        UrlImage image;
        image.resize(40, 40);
        image.show();
        QCOMPARE(image.state(), State::Empty);
        // The empty widget's rendering is kept as the reference that every failed load must
        // reproduce pixel for pixel.
        const QImage placeholder = image.grab().toImage();

        image.setUrl(QUrl::fromLocalFile(good));
        // setUrl switches to Loading at once, and the load finishes on a later event-loop turn,
        // which QTRY_COMPARE waits for.
        QCOMPARE(image.state(), State::Loading);
        QTRY_COMPARE(image.state(), State::Loaded);
        // image() holds the file's own 8 by 4 size, not the widget's 40 by 40, so it is the
        // decoded file and not a scaled copy.
        QCOMPARE(image.image().size(), QSize(8, 4));
        // Covered: the centre of the widget is the image's colour.
        QCOMPARE(image.grab().toImage().pixelColor(20, 20), QColor(Qt::red));

        // The name ends in .png but the content is text, so this failure comes from decoding and
        // not from the file name.
        image.setUrl(QUrl::fromLocalFile(junk.fileName()));
        QTRY_COMPARE(image.state(), State::Failed);
        QVERIFY(image.image().isNull());
        QCOMPARE(image.grab().toImage(), placeholder);

        // A path that was never written fails the same way, while an empty URL returns to Empty at
        // once with no waiting.
        image.setUrl(QUrl::fromLocalFile(dir.filePath("missing.png")));
        QTRY_COMPARE(image.state(), State::Failed);
        image.setUrl(QUrl());
        QCOMPARE(image.state(), State::Empty);
    }

    void aNewUrlCancelsTheOldLoad()
    {
        QTemporaryDir dir;
        QImage blue(4, 4, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(dir.filePath("blue.png")));
        QImage green(6, 6, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(dir.filePath("green.png")));

        UrlImage image;
        QSignalSpy states(&image, &UrlImage::stateChanged);
        image.setUrl(QUrl::fromLocalFile(dir.filePath("blue.png")));
        // The second setUrl comes before the first load can finish, so the blue load is still
        // pending when it is replaced.
        image.setUrl(QUrl::fromLocalFile(dir.filePath("green.png")));
        QTRY_COMPARE(image.state(), State::Loaded);
        QCOMPARE(image.image().size(), QSize(6, 6));
        // One more event-loop turn gives any late result of the blue load a chance to arrive, and
        // the size must still be green's 6 by 6.
        QTest::qWait(0);
        QCOMPARE(image.image().size(), QSize(6, 6));
        // Loading once, loaded once: the cancelled load reported nothing.
        QCOMPARE(states.count(), 2);
    }

    void destroyedWhileLoading()
    {
        QTemporaryDir dir;
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::black);
        QVERIFY(img.save(dir.filePath("a.png")));
        // Allocated on the heap so it can be deleted while the load it started is still pending.
        auto *image = new UrlImage;
        image->setUrl(QUrl::fromLocalFile(dir.filePath("a.png")));
        delete image;
        // Pending network events for the gone widget must find nothing to touch.
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestUrlImage)
#include "test_url_image.moc"
