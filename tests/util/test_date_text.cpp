#include "util/date_text.h"

#include <QTest>
#include <QTimeZone>

using namespace velmo;

class TestDateText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsDateAndTime_data();
    void formatsDateAndTime();
    void midnightGivesTheDateAlone();
    void noLocaleKeepsAZonePart();
    void nowTextIsTheCurrentMoment();
};

void TestDateText::formatsDateAndTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia)
                             << QStringLiteral("14.12.2023 13:37:05");
    QTest::newRow("US English, AM/PM") << QLocale(QLocale::English, QLocale::UnitedStates)
                                       << QStringLiteral("12/14/23 1:37:05 PM");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("14.12.23 13:37:05");
    QTest::newRow("C") << QLocale::c() << QStringLiteral("14 Dec 2023 13:37:05");
}

void TestDateText::formatsDateAndTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2023, 12, 14), QTime(13, 37, 5), QTimeZone("Europe/Moscow"));
    QCOMPARE(DateTimeToText(when, locale), expected);
}

void TestDateText::midnightGivesTheDateAlone()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDate date(2023, 12, 14);
    QCOMPARE(DateTimeToText(QDateTime(date, QTime(0, 0)), russian), QStringLiteral("14.12.2023"));
    // Only the exact moment counts; a millisecond later the time is written.
    QCOMPARE(DateTimeToText(QDateTime(date, QTime(0, 0, 0, 1)), russian),
             QStringLiteral("14.12.2023 00:00:00"));
}

// Every locale's long time format has a zone token in its own place (after, before, in
// brackets, after a comma); none of it may survive.
void TestDateText::noLocaleKeepsAZonePart()
{
    const QDateTime when(QDate(2023, 12, 14), QTime(13, 37, 5), QTimeZone::utc());
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        const QString format = LongTimeFormatWithoutZone(locale);
        const QString text = DateTimeToText(when, locale);
        QVERIFY2(!text.contains(QStringLiteral("UTC")) && !text.contains(QStringLiteral("GMT")),
                 qPrintable(locale.name() + u' ' + text));
        QVERIFY2(!format.endsWith(u',') && !format.contains(QStringLiteral("()")) &&
                     !format.contains(QStringLiteral("[]")),
                 qPrintable(locale.name() + u' ' + format));
        QVERIFY2(format == format.trimmed(), qPrintable(locale.name() + u' ' + format));
    }
}

void TestDateText::nowTextIsTheCurrentMoment()
{
    const QString before = DateTimeToText(QDateTime::currentDateTime());
    const QString now = NowText();
    const QString after = DateTimeToText(QDateTime::currentDateTime());
    QVERIFY2(now == before || now == after, qPrintable(now));
}

QTEST_GUILESS_MAIN(TestDateText)
#include "test_date_text.moc"
