// Three copies of the messaging side in one process, each on a loopback address of its own
// with one shared free port: what the user writes in a conversation window of copy A reaches
// the right copies, and a target that does not answer gives the red line.
#include "app/messenger.h"
#include "app/process_values.h"
#include "app/settings_model.h"
#include "app/uMain.h"
#include "contacts/contact_tree.h"
#include "conversation/message_edit.h"
#include "conversation/popup_forms.h"

#include "common/test_files.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace velmo;

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";

quint16 FreePortOn(const QList<QHostAddress> &addresses)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(addresses.first(), 0))
            continue;
        const quint16 port = probe.serverPort();
        bool freeEverywhere = true;
        for (const QHostAddress &address : addresses.mid(1)) {
            QTcpServer other;
            freeEverywhere = freeEverywhere && other.listen(address, port);
        }
        if (freeEverywhere)
            return port;
    }
    return 0;
}

// One running copy: its main window, its settings and its messaging side.
struct Copy
{
    Copy(const QString &folder, const QByteArray &contacts, const QHostAddress &address,
         quint16 port)
    {
        const QString contactFile = folder + QStringLiteral("/compnames.vlm");
        WriteBytes(contactFile, kBom + contacts);
        messenger = std::make_unique<Messenger>(
            form, settings, [] {}, MessengerSetup{contactFile, {address}, port});
        messenger->loadContactList(0);
        started = messenger->startServer();
    }

    // The pane text of this copy's conversation window named name, empty when there is none.
    QString paneOf(const QString &name)
    {
        TfmVLMPopup *window = messenger->popupForms().find(name);
        return window ? window->historyPane()->toPlainText() : QString();
    }

    // Puts text into the conversation window for name and presses Enter there.
    void writeTo(const QString &name, const QString &text)
    {
        TfmVLMPopup *window = messenger->popupForms().ShowPopupForm(name, false);
        window->setMessageText(text);
        QTest::keyClick(window->messageEdit(), Qt::Key_Return);
    }

    TVLMForm form;
    SettingsModel settings;
    std::unique_ptr<Messenger> messenger;
    bool started = false;
};

} // namespace

class TestTwoCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void toOneContact();
    void toAGroupOfTwo();
    void toTickedContacts();
    void toAnAddressThatDoesNotAnswer();

private:
    QString historyOf(const QString &name) const
    {
        return ReadUtf8(CurrentProcessValues().s_LogsDir + name + QStringLiteral(".log"));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Copy> a, b, c;
    QString m_sender; // FROM of every copy here: they share the computer name
};

void TestTwoCopies::initTestCase()
{
    const ProcessValues values =
        BuildProcessValues({m_dir.filePath(QStringLiteral("data")), QStringLiteral("user"),
                            QStringLiteral("pc"), false});
    CreateDataFolders(values);
    SetProcessValues(values);
    m_sender = values.s_CompName;

    const QHostAddress hostA(QStringLiteral("127.0.0.2")), hostB(QStringLiteral("127.0.0.3")),
        hostC(QStringLiteral("127.0.0.4"));
    const quint16 port = FreePortOn({hostA, hostB, hostC});
    QVERIFY(port != 0);
    for (const QString name : {"a", "b", "c"})
        QDir(m_dir.path()).mkdir(name);

    // A's list: Bob and Carl on their own, and a group of the two under other nicks.
    a = std::make_unique<Copy>(m_dir.filePath(QStringLiteral("a")),
                               "127.0.0.3;Bob\r\n127.0.0.4;Carl\r\n[Pair]\r\n"
                               "\t127.0.0.3;B2\r\n\t127.0.0.4;C2\r\n",
                               hostA, port);
    b = std::make_unique<Copy>(m_dir.filePath(QStringLiteral("b")), "", hostB, port);
    c = std::make_unique<Copy>(m_dir.filePath(QStringLiteral("c")), "", hostC, port);
    QVERIFY(a->started && b->started && c->started);
}

void TestTwoCopies::cleanupTestCase()
{
    a.reset();
    b.reset();
    c.reset();
}

void TestTwoCopies::toOneContact()
{
    a->writeTo(QStringLiteral("Bob"), QStringLiteral("Привет, Боб"));
    QTRY_VERIFY(b->paneOf(m_sender).contains(QStringLiteral("Привет, Боб")));
    QVERIFY(!c->paneOf(m_sender).contains(QStringLiteral("Привет, Боб")));
    QVERIFY(historyOf(QStringLiteral("Bob")).contains(QStringLiteral("user [")));
    QVERIFY(historyOf(QStringLiteral("Bob")).contains(QStringLiteral("]: Привет, Боб\r\n")));
    QTRY_VERIFY(historyOf(m_sender).contains(QStringLiteral("]: Привет, Боб\r\n")));
    // The own lines stand in A's window.
    QVERIFY(a->paneOf(QStringLiteral("Bob")).contains(QStringLiteral("Привет, Боб")));
}

void TestTwoCopies::toAGroupOfTwo()
{
    a->writeTo(QStringLiteral("[Pair]"), QStringLiteral("Всем в группе"));
    QTRY_VERIFY(b->paneOf(m_sender).contains(QStringLiteral("Всем в группе")));
    QTRY_VERIFY(c->paneOf(m_sender).contains(QStringLiteral("Всем в группе")));
    // One record per member address, under the first nick that address has in the list.
    QVERIFY(historyOf(QStringLiteral("Bob")).contains(QStringLiteral("]: Всем в группе\r\n")));
    QVERIFY(historyOf(QStringLiteral("Carl")).contains(QStringLiteral("]: Всем в группе\r\n")));
}

void TestTwoCopies::toTickedContacts()
{
    ContactTree &tree = a->messenger->contactTree();
    tree.setChecked(0, true); // Bob
    tree.setChecked(1, true); // Carl
    tree.R_TreeViewCheck();
    QVERIFY(tree.f_Checked());

    // Whichever window the text is written in, the ticked contacts get it.
    a->writeTo(QStringLiteral("Bob"), QStringLiteral("Помеченным"));
    QTRY_VERIFY(b->paneOf(m_sender).contains(QStringLiteral("Помеченным")));
    QTRY_VERIFY(c->paneOf(m_sender).contains(QStringLiteral("Помеченным")));
    QVERIFY(!tree.f_Checked()); // marks are taken off after the send
}

void TestTwoCopies::toAnAddressThatDoesNotAnswer()
{
    a->writeTo(QStringLiteral("127.0.0.9"), QStringLiteral("Есть кто?"));
    QTRY_VERIFY_WITH_TIMEOUT(
        a->paneOf(QStringLiteral("127.0.0.9"))
            .contains(QStringLiteral("Ошибка при передаче сообщения на 127.0.0.9.")),
        25000);
    QVERIFY(historyOf(QStringLiteral("127.0.0.9")).contains(QStringLiteral("]: Есть кто?\r\n")));
}

QTEST_MAIN(TestTwoCopies)
#include "test_two_copies.moc"
