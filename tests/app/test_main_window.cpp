/*
 * Drives the main form TVLMForm with no user at the keyboard: its tray menu, the restore action
 * that walks through windows waiting for attention, hiding instead of closing, and the send-by-IP
 * check item. init() runs before every test, building a fresh form and clearing the shared shown
 * flag through SetMainShown, so each test starts with a hidden form and no queued windows.
 */
#include "app/process_values.h"
#include "app/tray_icon.h"
#include "app/uMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace velmo;

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void trayMenuHasItsItemsInOrder();
    void restoreShowsWaitingWindowsNewestFirstThenToggles();
    void closingAndEscapeOnlyHide();
    void sendByIpItemFollowsTheSetting();
    void designedSize();

private:
    // Replaced in each init, which destroys the previous form.
    std::unique_ptr<TVLMForm> m_form;
};

void TestMainWindow::init()
{
    m_form = std::make_unique<TVLMForm>();
    SetMainShown(false);
}

void TestMainWindow::trayMenuHasItsItemsInOrder()
{
    QStringList items;
    // Separators are recorded as "-" so their positions are compared too.
    for (const QAction *action : m_form->trayMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, QStringList({"О программе...", "Восстановить", "-", "Отправлять по IP", "-",
                                 "Статус", "-", "Выход"}));

    // The restore item is the menu's default action and is drawn bold.
    const QAction *restore = m_form->trayMenu()->defaultAction();
    QVERIFY(restore);
    QCOMPARE(restore->text(), QStringLiteral("Восстановить"));
    QVERIFY(restore->font().bold());

    // Index 5 counts separators, so this is the status item; its submenu starts with the first
    // status checked.
    const QMenu *status = m_form->trayMenu()->actions().at(5)->menu();
    QVERIFY(status);
    QStringList statuses;
    for (const QAction *action : status->actions())
        statuses << action->text();
    QCOMPARE(statuses, QStringList({"В сети", "Отсутствую", "Не беспокоить"}));
    QVERIFY(status->actions().at(0)->isChecked());
}

void TestMainWindow::restoreShowsWaitingWindowsNewestFirstThenToggles()
{
    QWidget fromA, fromB;
    TrayIcon *tray = m_form->trayIcon();
    // Queued windows make the tray blink, and the tooltip names the sender added last.
    m_form->AddFormToList(&fromA, QStringLiteral("A"));
    m_form->AddFormToList(&fromB, QStringLiteral("B"));
    QVERIFY(tray->isBlinking());
    QCOMPARE(tray->toolTip(), QStringLiteral("Сообщение от B"));

    // Each click shows the newest waiting window and drops it from the queue; the tooltip moves to
    // the next sender, and once the queue is empty the blinking stops and the tooltip returns to
    // the program name.
    m_form->PM_RestoreClick();
    QVERIFY(fromB.isVisible());
    QVERIFY(!fromA.isVisible());
    QVERIFY(!m_form->isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("Сообщение от A"));

    m_form->PM_RestoreClick();
    QVERIFY(fromA.isVisible());
    QVERIFY(!tray->isBlinking());
    QCOMPARE(tray->toolTip(), QStringLiteral("Velmo Dispatch"));

    // With nothing waiting, restore toggles the main form, and MainShown follows its visibility.
    m_form->PM_RestoreClick();
    QVERIFY(m_form->isVisible());
    QVERIFY(MainShown());

    m_form->PM_RestoreClick();
    QVERIFY(!m_form->isVisible());
    QVERIFY(!MainShown());
}

void TestMainWindow::closingAndEscapeOnlyHide()
{
    m_form->PM_RestoreClick();
    QVERIFY(m_form->isVisible());
    // close() returns false, yet the form is hidden and MainShown cleared; Escape does the same.
    QVERIFY(!m_form->close());
    QVERIFY(!m_form->isVisible());
    QVERIFY(!MainShown());

    m_form->PM_RestoreClick();
    QVERIFY(m_form->isVisible());
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QVERIFY(!m_form->isVisible());
    QVERIFY(!MainShown());
}

void TestMainWindow::sendByIpItemFollowsTheSetting()
{
    bool sendByIp = false;
    // The provider is asked on each aboutToShow, so the check mark reflects the setting at that
    // moment.
    m_form->setSendByIpProvider([&] { return sendByIp; });
    QAction *item = m_form->trayMenu()->actions().at(3);

    Q_EMIT m_form->trayMenu()->aboutToShow();
    QVERIFY(!item->isChecked());
    sendByIp = true;
    Q_EMIT m_form->trayMenu()->aboutToShow();
    QVERIFY(item->isChecked());

    bool toggledTo = true;
    connect(m_form.get(), &TVLMForm::sendByIpToggled, this, [&](bool on) { toggledTo = on; });
    // Triggering the checked item unchecks it and emits sendByIpToggled with the new state, false.
    item->trigger();
    QVERIFY(!toggledTo);
}

void TestMainWindow::designedSize()
{
    QCOMPARE(m_form->size(), QSize(284, 462));
    QCOMPARE(m_form->minimumSize(), QSize(252, 252));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
}

// A full QApplication is used because real widgets are shown.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
