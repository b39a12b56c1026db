/*
 * Qt Test cases for the date text helpers. DateTimeToText is checked against fixed strings per
 * locale and at midnight. LongTimeFormatWithoutZone and ShortDateFormat are swept over every
 * locale Qt knows. NowText is bracketed by two reads of the clock. Exact expected strings depend
 * on Qt's locale data, and the tests run without a GUI.
 */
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

// The rows vary date order, year length and clock style: Russian and Slovak write four-digit
// years, German and US two, US uses a 12-hour clock, and C gives year-month-day. The Slovak row
// expects no blanks inside the date.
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
    QTest::newRow("C") << QLocale::c() << QStringLiteral("2023-12-14 13:37:05");
    QTest::newRow("Slovak, blanks in the date")
        << QLocale(QLocale::Slovak, QLocale::Slovakia) << QStringLiteral("14.12.2023 13:37:05");
}

void TestDateText::formatsDateAndTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    // The moment is pinned to a fixed zone, and the expected strings show no zone, only the wall
    // time as given.
    const QDateTime when(QDate(2023, 12, 14), QTime(13, 37, 5), QTimeZone("Europe/Moscow"));
    QCOMPARE(DateTimeToText(when, locale), expected);
}

void TestDateText::midnightGivesTheDateAlone()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QDate date(2023, 12, 14);
    // Exact midnight gives the date with no time part.
    QCOMPARE(DateTimeToText(QDateTime(date, QTime(0, 0)), russian), QStringLiteral("14.12.2023"));
    // Only the exact moment counts; a millisecond later the time is written.
    QCOMPARE(DateTimeToText(QDateTime(date, QTime(0, 0, 0, 1)), russian),
             QStringLiteral("14.12.2023 00:00:00"));
}

namespace {

// The format without its quoted literals, which may contain any letter.
QString UnquotedPart(const QString &format)
{
    // Each apostrophe flips the quote state and is itself dropped. A doubled apostrophe flips
    // twice and adds nothing, so only characters outside quotes are kept.
    QString unquoted;
    bool inQuote = false;
    for (const QChar ch : format) {
        if (ch == u'\'')
            inQuote = !inQuote;
        else if (!inQuote)
            unquoted += ch;
    }
    return unquoted;
}

} // namespace

// Every locale's long time format has a zone token in its own place (after, before, in
// brackets, after a comma); none of it may survive.
void TestDateText::noLocaleKeepsAZonePart()
{
    // The moment is in local time, so the zone abbreviation is the machine's, and it may be empty.
    const QDateTime when(QDate(2023, 12, 14), QTime(13, 37, 5));
    const QString zone = when.timeZoneAbbreviation();
    // With every filter set to Any, this returns all locales Qt has data for.
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        const QString format = LongTimeFormatWithoutZone(locale);
        const QString context = locale.name() + QStringLiteral(": ") + format;
        // 't' is Qt's zone token; letters inside quoted literals are ignored because they are
        // plain text.
        QVERIFY2(!UnquotedPart(format).contains(u't'), qPrintable(context));
        // Removing the zone must not leave a trailing comma, empty parentheses or brackets, or
        // blanks at either end.
        QVERIFY2(!format.endsWith(u',') && !format.contains(QStringLiteral("()")) &&
                     !format.contains(QStringLiteral("[]")) && format == format.trimmed(),
                 qPrintable(context));
        // This check is skipped for an empty abbreviation, since every string contains the empty
        // string.
        if (!zone.isEmpty())
            QVERIFY2(!DateTimeToText(when, locale).contains(zone), qPrintable(context));
        // A reader finds the time of day after the first blank.
        QVERIFY2(!locale.toString(when.date(), ShortDateFormat(locale)).contains(u' '),
                 qPrintable(locale.name()));
    }
}

void TestDateText::nowTextIsTheCurrentMoment()
{
    // Reading the clock before and after lets the check pass even when a second boundary falls
    // between the calls.
    const QString before = DateTimeToText(QDateTime::currentDateTime());
    const QString now = NowText();
    const QString after = DateTimeToText(QDateTime::currentDateTime());
    QVERIFY2(now == before || now == after, qPrintable(now));
}

QTEST_GUILESS_MAIN(TestDateText)
#include "test_date_text.moc"
