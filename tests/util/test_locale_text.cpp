/*
 * Qt Test cases for LocaleUpperCase, which upper-cases text by the rules of a given QLocale. One
 * case compares it with QLocale::toUpper on every BMP character for nine locales. The other checks
 * whole texts, including the special rules for Turkish, Lithuanian, Greek and German sharp s. It
 * also checks that the input string is left unchanged.
 */
#include "util/locale_text.h"

#include <QLocale>
#include <QTest>

using namespace velmo;

class TestLocaleText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCharacterAsTheLocale_data();
    void everyCharacterAsTheLocale();
    void upperCasesText_data();
    void upperCasesText();
};

void TestLocaleText::everyCharacterAsTheLocale_data()
{
    QTest::addColumn<QString>("locale");

    // Besides plain locales, the list includes tr_TR, az_AZ, lt_LT and el_GR, whose upper-casing
    // differs from the default.
    for (const char *name :
         {"C", "en_US", "ru_RU", "uk_UA", "de_DE", "tr_TR", "az_AZ", "lt_LT", "el_GR"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Upper-casing outside Turkish, Lithuanian and Greek does not depend on the letters
// around, so agreeing on every single character means agreeing on every text.
void TestLocaleText::everyCharacterAsTheLocale()
{
    QFETCH(QString, locale);
    const QLocale qlocale(locale);
    const LocaleUpperCase upperCase(qlocale);
    // Starting at 1 skips NUL, and stopping at 0xFFFF limits the sweep to the Basic Multilingual
    // Plane. Surrogates are skipped because a lone one is not a character.
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        // The text is one UTF-16 unit.
        const QString text{QChar(char16_t(c))};
        const QString expected = qlocale.toUpper(text);
        // The first mismatch fails with its code point in lower-case hex, so 0xDF is reported as
        // "U+00df".
        if (upperCase.upper(text) != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
    }
}

void TestLocaleText::upperCasesText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The rows cover empty input, mixed scripts, and locale rules that change the length or the
    // letters chosen.
    QTest::newRow("empty") << "ru_RU" << QString() << QString();
    QTest::newRow("already upper") << "C"
                                   << "PC-12"
                                   << "PC-12";
    QTest::newRow("Latin") << "en_US"
                           << "pc-12.Office"
                           << "PC-12.OFFICE";
    QTest::newRow("Cyrillic with yo") << "ru_RU"
                                      << "ёлка Ёжик, Щука"
                                      << "ЁЛКА ЁЖИК, ЩУКА";
    QTest::newRow("Cyrillic in the C locale") << "C"
                                              << "Алексей 7"
                                              << "АЛЕКСЕЙ 7";
    QTest::newRow("Ukrainian and Belarusian letters") << "uk_UA"
                                                      << "їжак ґанок ў"
                                                      << "ЇЖАК ҐАНОК Ў";
    QTest::newRow("Latin and Cyrillic mixed") << "ru_RU"
                                              << "Pc-ёж"
                                              << "PC-ЁЖ";
    // Sharp s becomes two letters, so the output can be longer than the input.
    QTest::newRow("German sharp s") << "de_DE"
                                    << "Straße"
                                    << "STRASSE";
    // Outside the Greek locale, accents survive upper-casing; the next row shows el_GR dropping
    // them.
    QTest::newRow("Greek keeps accents") << "ru_RU"
                                         << "άλφα"
                                         << "ΆΛΦΑ";
    QTest::newRow("Greek locale drops accents") << "el_GR"
                                                << "άλφα"
                                                << "ΑΛΦΑ";
    // Turkish maps plain i to the capital with a dot above.
    QTest::newRow("Turkish dotted i") << "tr_TR"
                                      << "istanbul"
                                      << "İSTANBUL";
    // In Lithuanian, the combining dot after i is dropped, so two units become one.
    QTest::newRow("Lithuanian dot above") << "lt_LT" << QStringLiteral("i\u0307") << "I";
    QTest::newRow("Cyrillic with a Greek letter") << "ru_RU"
                                                  << "ёж-β"
                                                  << "ЁЖ-Β";
}

void TestLocaleText::upperCasesText()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The copy lets the test confirm that upper() leaves its argument untouched.
    const QString original = text;
    QCOMPARE(LocaleUpperCase(QLocale(locale)).upper(text), expected);
    QCOMPARE(text, original);
}

QTEST_GUILESS_MAIN(TestLocaleText)
#include "test_locale_text.moc"
