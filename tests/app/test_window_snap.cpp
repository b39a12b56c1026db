/*
 * Checks SnapToWorkArea against a table of work areas, proposed window rectangles and the
 * rectangles that should come back. An edge within 20 pixels of a work-area side is pulled onto
 * that side, and a window lying past a side is brought back inside. A window larger than the area
 * keeps its left and top edges inside and keeps its size. snaps runs each row once and compares
 * the whole rectangle, so position and size are checked together.
 */
#include "app/window_snap.h"

#include <QTest>

using namespace velmo;

class TestWindowSnap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snaps_data();
    void snaps();
};

void TestWindowSnap::snaps_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("proposed");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1280, 994); // a task bar of 30 pixels at the bottom
    const QSize window(284, 462);
    QTest::newRow("15 px from the left lands on it")
        << screen << QRect(QPoint(15, 300), window) << QRect(QPoint(0, 300), window);
    QTest::newRow("25 px from the left stays")
        << screen << QRect(QPoint(25, 300), window) << QRect(QPoint(25, 300), window);
    QTest::newRow("exactly 20 px snaps")
        << screen << QRect(QPoint(20, 300), window) << QRect(QPoint(0, 300), window);
    // 10 px short of the right edge, so the left edge becomes 1280 - 284 = 996.
    QTest::newRow("near the right edge") << screen << QRect(QPoint(1280 - 284 - 10, 300), window)
                                         << QRect(QPoint(1280 - 284, 300), window);
    QTest::newRow("near the top") << screen << QRect(QPoint(500, 12), window)
                                  << QRect(QPoint(500, 0), window);
    QTest::newRow("near the task bar") << screen << QRect(QPoint(500, 994 - 462 - 5), window)
                                       << QRect(QPoint(500, 994 - 462), window);
    QTest::newRow("past the left edge comes back")
        << screen << QRect(QPoint(-100, 300), window) << QRect(QPoint(0, 300), window);
    // Starting at (1000, 990), the window hangs off the right and the bottom, so both coordinates
    // move: left 996, top 994 - 462 = 532.
    QTest::newRow("into a corner") << screen << QRect(QPoint(1000, 990), window)
                                   << QRect(QPoint(1280 - 284, 994 - 462), window);
    QTest::newRow("work area not at the origin")
        << QRect(100, 50, 1180, 944) << QRect(QPoint(110, 60), window)
        << QRect(QPoint(100, 50), window);
    // A 1000x700 window in an 800x600 area: left -30 comes back to 0, top 10 is within 20 px and
    // snaps to 0, and the size is kept.
    QTest::newRow("larger than the work area keeps left and top inside")
        << QRect(0, 0, 800, 600) << QRect(-30, 10, 1000, 700) << QRect(0, 0, 1000, 700);
}

void TestWindowSnap::snaps()
{
    QFETCH(QRect, workArea);
    QFETCH(QRect, proposed);
    QFETCH(QRect, expected);
    QCOMPARE(SnapToWorkArea(proposed, workArea), expected);
}

QTEST_GUILESS_MAIN(TestWindowSnap)
#include "test_window_snap.moc"
