/*
 * Qt Test cases for MySizeToText, which writes a byte count with a binary unit, where 1 KB is 1024
 * bytes, and Russian unit names. The given locale supplies the group and decimal separators. One
 * table fixes unit thresholds, rounding and decimal counts in US English, and the other case
 * checks Russian and C locale separators.
 */
#include "util/size_text.h"

#include <QTest>

using namespace velmo;

class TestSizeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsWithUnit_data();
    void formatsWithUnit();
    void usesTheLocaleSeparators();
};

void TestSizeText::formatsWithUnit_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    // Each unit is 1024 times the one before.
    const qint64 kb = 1024;
    const qint64 mb = kb * 1024;
    const qint64 gb = mb * 1024;
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 байт");
    QTest::newRow("one byte") << qint64(1) << QStringLiteral("1 байт");
    QTest::newRow("bytes are not grouped") << qint64(1023) << QStringLiteral("1023 байт");
    QTest::newRow("exactly 1 KB") << kb << QStringLiteral("1 КБ");
    QTest::newRow("1.5 KB") << kb + 512 << QStringLiteral("1.5 КБ");
    // 1280 / 1024 = 1.25, and one decimal rounds this up to 1.3.
    QTest::newRow("1.25 KB rounds half up") << kb + 256 << QStringLiteral("1.3 КБ");
    // 1048575 / 1024 is about 1023.999, which rounds to 1,024 and stays in KB rather than moving
    // up to MB.
    QTest::newRow("just below 1 MB rounds to 1,024 KB") << mb - 1 << QStringLiteral("1,024 КБ");
    QTest::newRow("exactly 1 MB") << mb << QStringLiteral("1 МБ");
    // 1398101 / 1048576 is about 1.333, and the one decimal allowed for MB gives 1.3.
    QTest::newRow("one decimal for MB") << mb + mb / 3 << QStringLiteral("1.3 МБ");
    QTest::newRow("just below 1 GB") << gb - 1 << QStringLiteral("1,024 МБ");
    QTest::newRow("exactly 1 GB") << gb << QStringLiteral("1 ГБ");
    // The same third of a unit in GB keeps two decimals, giving 1.33.
    QTest::newRow("two decimals for GB") << gb + gb / 3 << QStringLiteral("1.33 ГБ");
    QTest::newRow("trailing zero dropped") << gb + gb / 2 << QStringLiteral("1.5 ГБ");
    QTest::newRow("grouped GB") << 1500 * gb << QStringLiteral("1,500 ГБ");
    // 2^63 - 1 bytes divided by 2^30 falls just below 2^33 and rounds to 8,589,934,592.
    QTest::newRow("largest size") << std::numeric_limits<qint64>::max()
                                  << QStringLiteral("8,589,934,592 ГБ");
}

void TestSizeText::formatsWithUnit()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(MySizeToText(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
}

void TestSizeText::usesTheLocaleSeparators()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const qint64 bytes = qint64(1536) * 1024 * 1024 * 1024; // 1536 GB
    const QString expected =
        QStringLiteral("1") + russian.groupSeparator() + QStringLiteral("536 ГБ");
    QCOMPARE(MySizeToText(bytes, russian), expected);
    // 1536 bytes is 1.5 KB, written with the Russian decimal point.
    QCOMPARE(MySizeToText(1024 + 512, russian),
             QStringLiteral("1") + russian.decimalPoint() + QStringLiteral("5 КБ"));
    // The C locale leaves group separators out by default; the size text always groups.
    QCOMPARE(MySizeToText(1023 * 1024 + 512, QLocale::c()), QStringLiteral("1,023.5 КБ"));
}

QTEST_GUILESS_MAIN(TestSizeText)
#include "test_size_text.moc"
