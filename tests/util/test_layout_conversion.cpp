/*
 * Qt Test cases for converting text typed in the wrong keyboard layout between English and
 * Russian. The two character tables are checked to be exact inverses, and each direction is
 * checked on words, capitals and punctuation keys. ConvertWrongLayout is checked to take its
 * direction from the active layout and to report the layout to switch to. A round trip through it
 * must give the original text back.
 */
#include "util/layout_conversion.h"

#include <QTest>

using namespace velmo;

class TestLayoutConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tablesAreExactInverses();
    void convertsEnglishToRussian_data();
    void convertsEnglishToRussian();
    void convertsRussianToEnglish_data();
    void convertsRussianToEnglish();
    void wrongLayoutFollowsTheActiveLayout_data();
    void wrongLayoutFollowsTheActiveLayout();
    void convertingTwiceGivesTheTextBack_data();
    void convertingTwiceGivesTheTextBack();
};

void TestLayoutConversion::tablesAreExactInverses()
{
    const QHash<QChar, QChar> &forward = EnglishToRussianTable();
    const QHash<QChar, QChar> &backward = RussianToEnglishTable();
    // Both tables hold 73 pairs, and every forward pair maps back. Together these make the
    // backward table exactly the inverse of the forward one.
    QCOMPARE(forward.size(), 73);
    QCOMPARE(backward.size(), 73);
    for (auto it = forward.cbegin(); it != forward.cend(); ++it)
        QCOMPARE(backward.value(it.value()), it.key());
    // The backslash key's shifted characters are deliberately left out.
    QVERIFY(!forward.contains(u'|'));
    // As a result, '|' and '/' pass through unchanged in both directions, as the bar and slash
    // rows expect.
    QVERIFY(!backward.contains(u'/'));
}

void TestLayoutConversion::convertsEnglishToRussian_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("word") << QStringLiteral("ghbdtn") << QStringLiteral("привет");
    QTest::newRow("capitals") << QStringLiteral("Vjcrdf") << QStringLiteral("Москва");
    // Characters map position by position; for example '[' gives 'х', '@' gives '"' and '#' gives
    // '№'.
    QTest::newRow("punctuation keys")
        << QStringLiteral("[]{};:'\",<.>/?`~@#$^&") << QStringLiteral("хъХЪжЖэЭбБюЮ.,ёЁ\"№;:?");
    // Characters absent from the table are copied as they are.
    QTest::newRow("digits, blanks, bar unchanged")
        << QStringLiteral("0123 456789 |\\!%*()-_=+") << QStringLiteral("0123 456789 |\\!%*()-_=+");
    // Cyrillic already in the input is kept, so partly converted text comes out whole.
    QTest::newRow("Cyrillic already there stays")
        << QStringLiteral("приdtn") << QStringLiteral("привет");
    QTest::newRow("empty") << QString() << QString();
}

void TestLayoutConversion::convertsEnglishToRussian()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(EnglishToRussian(text), expected);
}

void TestLayoutConversion::convertsRussianToEnglish_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // These rows include Russian letters that sit on punctuation keys, and shifted digits whose
    // symbols differ between the layouts.
    QTest::newRow("word") << QStringLiteral("руддщ") << QStringLiteral("hello");
    QTest::newRow("Б is <") << QStringLiteral("Б") << QStringLiteral("<");
    QTest::newRow("№ is #") << QStringLiteral("№") << QStringLiteral("#");
    QTest::newRow("ё and Ё") << QStringLiteral("ёЁ") << QStringLiteral("`~");
    QTest::newRow("shifted digits") << QStringLiteral("\"№;:?") << QStringLiteral("@#$^&");
    QTest::newRow("digits, blanks, bar and slash unchanged")
        << QStringLiteral("12 34 | / \\") << QStringLiteral("12 34 | / \\");
}

void TestLayoutConversion::convertsRussianToEnglish()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(RussianToEnglish(text), expected);
}

void TestLayoutConversion::wrongLayoutFollowsTheActiveLayout_data()
{
    QTest::addColumn<KeyboardLayout>("active");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<KeyboardLayout>("switchTo");

    // In each row, switchTo is the layout other than the active one.
    QTest::newRow("English active") << KeyboardLayout::English << QStringLiteral("ghbdtn")
                                    << QStringLiteral("привет") << KeyboardLayout::Russian;
    QTest::newRow("Russian active") << KeyboardLayout::Russian << QStringLiteral("руддщ")
                                    << QStringLiteral("hello") << KeyboardLayout::English;
    // The direction comes from the layout alone, never from the text.
    QTest::newRow("Latin text, Russian active")
        << KeyboardLayout::Russian << QStringLiteral("hello") << QStringLiteral("hello")
        << KeyboardLayout::English;
}

void TestLayoutConversion::wrongLayoutFollowsTheActiveLayout()
{
    QFETCH(KeyboardLayout, active);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(KeyboardLayout, switchTo);
    // The result carries both the converted text and the layout to switch to.
    const LayoutConversion result = ConvertWrongLayout(text, active);
    QCOMPARE(result.text, expected);
    QCOMPARE(result.switchTo, switchTo);
}

void TestLayoutConversion::convertingTwiceGivesTheTextBack_data()
{
    QTest::addColumn<KeyboardLayout>("active");
    QTest::addColumn<QString>("text");

    // These texts mix letters with punctuation, digits, '|' and '%', which must either map back or
    // stay unchanged.
    QTest::newRow("English text") << KeyboardLayout::English
                                  << QStringLiteral("Ghbdtn, rfr ltkf? \"Jr\" 42 | 100%");
    QTest::newRow("Russian text") << KeyboardLayout::Russian
                                  << QStringLiteral("Привет, как дела? Всё ок. №5");
}

void TestLayoutConversion::convertingTwiceGivesTheTextBack()
{
    QFETCH(KeyboardLayout, active);
    QFETCH(QString, text);
    const LayoutConversion once = ConvertWrongLayout(text, active);
    // The first pass must actually change the text, or the round trip would prove nothing.
    QVERIFY(once.text != text);
    // Each character converts to exactly one character.
    QCOMPARE(once.text.size(), text.size());
    // Passing switchTo as the active layout reverses the direction for the second pass.
    const LayoutConversion twice = ConvertWrongLayout(once.text, once.switchTo);
    QCOMPARE(twice.text, text);
    QCOMPARE(twice.switchTo, active);
}

QTEST_GUILESS_MAIN(TestLayoutConversion)
#include "test_layout_conversion.moc"
