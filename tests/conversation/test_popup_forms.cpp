/*
 * Tests PopupForms, the registry of per-partner popup windows. ShowPopupForm looks a window up by
 * caption ignoring case and creates it when none exists. Depending on its fFlash argument and on
 * whether the window is hidden, active, or visible behind another window, it then shows the
 * window, flashes it, announces it through a callback, or leaves it alone. FormsFixture records
 * the announce and flash callbacks into lists so each choice can be checked. initTestCase first
 * sets the process values and data folders that the popup windows use.
 */
#include "app/process_values.h"
#include "conversation/popup_forms.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace velmo;

namespace {

// Records one call of the announce callback: the window and the caption it was announced under.
struct Announced
{
    TfmVLMPopup *window;
    QString nick;
};

// A registry whose announcing and flashing are recorded.
struct FormsFixture
{
    // Passes an empty first argument and, as the second, the announce callback that records into
    // announced.
    FormsFixture()
        : forms({}, [this](TfmVLMPopup *window, const QString &nick) {
              announced.append({window, nick});
          })
    {
        // Flashing is injected after construction rather than through the constructor.
        forms.setFlash([this](QWidget *window) { flashed.append(window); });
    }

    QList<Announced> announced;
    QList<QWidget *> flashed;
    // Declared last so it is destroyed first, while the lists its callbacks append to still exist.
    PopupForms forms;
};

// Finds the window's clear timer by its object name, or returns null when there is no such child.
QTimer *ClearTimer(TfmVLMPopup *window)
{
    return window->findChild<QTimer *>(QStringLiteral("Timer_Clear"));
}

} // namespace

class TestPopupForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lookupIgnoresCaseAndKeepsTheFirstCaption_data();
    void lookupIgnoresCaseAndKeepsTheFirstCaption();
    void flashAnnounceOrShow();
    void blankCaptionIsNotAnnounced_data();
    void blankCaptionIsNotAnnounced();
    void announcedWindowKeepsItsTextPastTheHour();
    void formIconGoesToTheExactCaption();

private:
    QTemporaryDir m_data;
};

void TestPopupForms::initTestCase()
{
    QVERIFY(m_data.isValid());
    const ProcessValues values = BuildProcessValues(
        {m_data.path(), QStringLiteral("tester"), QStringLiteral("host"), false});
    CreateDataFolders(values);
    // The process values must be set before any window is built.
    QVERIFY(SetProcessValues(values));
}

void TestPopupForms::lookupIgnoresCaseAndKeepsTheFirstCaption_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("Latin") << QStringLiteral("alice") << QStringLiteral("ALICE");
    // A Cyrillic row checks that case folding is not limited to ASCII.
    QTest::newRow("Cyrillic") << QStringLiteral("Вася") << QStringLiteral("ВАСЯ");
}

void TestPopupForms::lookupIgnoresCaseAndKeepsTheFirstCaption()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    FormsFixture f;
    TfmVLMPopup *window = f.forms.ShowPopupForm(first, true);
    // A second lookup in another case returns the same window and creates nothing new.
    QCOMPARE(f.forms.ShowPopupForm(second, false), window);
    QCOMPARE(f.forms.find(second), window);
    QCOMPARE(f.forms.count(), 1);
    // The window keeps the caption it was created with, not the later spelling.
    QCOMPARE(window->s_Nick(), first);
    QCOMPARE(window->windowTitle(), first);
    // Lookup compares whole captions, so a longer caption does not match.
    QVERIFY(f.forms.find(first + QStringLiteral("x")) == nullptr);
}

void TestPopupForms::flashAnnounceOrShow()
{
    FormsFixture f;
    QList<TfmVLMPopup *> created;
    // windowCreated fires only for new windows, which tells creations apart from lookups.
    connect(&f.forms, &PopupForms::windowCreated, this,
            [&](TfmVLMPopup *window) { created << window; });

    // Created with fFlash: announced, not shown.
    TfmVLMPopup *alice = f.forms.ShowPopupForm(QStringLiteral("Alice"), true);
    QCOMPARE(created, QList<TfmVLMPopup *>{alice});
    QVERIFY(alice->isHidden());
    QCOMPARE(f.announced.size(), 1);
    QCOMPARE(f.announced[0].window, alice);
    QCOMPARE(f.announced[0].nick, QStringLiteral("Alice"));

    // Hidden with fFlash: announced again (the list keeps it once).
    f.forms.ShowPopupForm(QStringLiteral("alice"), true);
    QCOMPARE(f.announced.size(), 2);
    QVERIFY(alice->isHidden());

    // Without fFlash: shown.
    f.forms.ShowPopupForm(QStringLiteral("alice"), false);
    QVERIFY(alice->isVisible());
    // Alice must be active before the next step, or the "in front" case would flash instead.
    QVERIFY(QTest::qWaitForWindowActive(alice));

    // Visible and in front: left alone.
    f.forms.ShowPopupForm(QStringLiteral("Alice"), true);
    QVERIFY(f.flashed.isEmpty());
    QCOMPARE(f.announced.size(), 2);

    // Visible behind another window: flashed.
    TfmVLMPopup *bob = f.forms.ShowPopupForm(QStringLiteral("Bob"), false);
    // Bob takes activation, which leaves Alice visible but not active.
    QVERIFY(QTest::qWaitForWindowActive(bob));
    f.forms.ShowPopupForm(QStringLiteral("Alice"), true);
    QCOMPARE(f.flashed, QList<QWidget *>{alice});
    QCOMPARE(f.announced.size(), 2);

    // A new window without fFlash is shown at once and not announced.
    QCOMPARE(created.size(), 2);
    QVERIFY(bob->isVisible());
}

void TestPopupForms::blankCaptionIsNotAnnounced_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty") << QString();
    // A whitespace-only caption counts as blank, the same as an empty one.
    QTest::newRow("blanks") << QStringLiteral("   ");
}

void TestPopupForms::blankCaptionIsNotAnnounced()
{
    QFETCH(QString, caption);

    FormsFixture f;
    TfmVLMPopup *window = f.forms.ShowPopupForm(caption, true);
    QVERIFY(window);
    // Created with fFlash, the window stays hidden even though it is never announced.
    QVERIFY(window->isHidden());
    // The message still lands in the blank-caption window's pane.
    f.forms.ShowPopupMessage(caption, QStringLiteral("text"), Qt::black);
    QVERIFY(f.announced.isEmpty());
    // Both calls reach the same single window.
    QCOMPARE(f.forms.count(), 1);
    QCOMPARE(window->historyPane()->toPlainText(), QStringLiteral("text"));
}

void TestPopupForms::announcedWindowKeepsItsTextPastTheHour()
{
    FormsFixture f;
    TfmVLMPopup *window = f.forms.ShowPopupForm(QStringLiteral("Alice"), false);
    window->MyAddColorLine(QStringLiteral("old"), Qt::black, false);
    // Closing a shown window hides it and starts its clear timer.
    window->close();
    QTimer *timer = ClearTimer(window);
    QVERIFY(timer->isActive());
    timer->setInterval(1); // would empty the pane at once

    // A message to a hidden window stops its clear timer and announces the window, so the unread
    // text is not wiped.
    f.forms.ShowPopupMessage(QStringLiteral("ALICE"), QStringLiteral("new"), QColor(0, 0, 128));
    QVERIFY(!timer->isActive());
    QCOMPARE(f.announced.size(), 1);
    // This gives the 1 ms interval time to fire had the timer kept running.
    QTest::qWait(30);
    QVERIFY(window->isHidden());
    // The old text stays, and the new text follows on its own line.
    QCOMPARE(window->historyPane()->toPlainText(), QStringLiteral("old\nnew"));
}

void TestPopupForms::formIconGoesToTheExactCaption()
{
    FormsFixture f;
    TfmVLMPopup *window = f.forms.ShowPopupForm(QStringLiteral("Alice"), true);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon icon(red);

    // SetFormIcon matches the caption exactly, unlike ShowPopupForm, so a different case leaves
    // the icon alone.
    f.forms.SetFormIcon(QStringLiteral("ALICE"), icon);
    // Comparing cache keys checks whether the window carries that very icon.
    QVERIFY(window->windowIcon().cacheKey() != icon.cacheKey());
    f.forms.SetFormIcon(QStringLiteral("Alice"), icon);
    QCOMPARE(window->windowIcon().cacheKey(), icon.cacheKey());
}

QTEST_MAIN(TestPopupForms)
#include "test_popup_forms.moc"
