/*
 * Tests the contact list layer. It covers line splitting and group recognition, the file parser
 * under each decoding rule, byte-exact saving, the entry limit and case-insensitive locale
 * comparison. It also covers ContactStore, which owns the master tree, rebuilds read-only column
 * snapshots from it and reports to the windows through callbacks. Most store tests build a
 * StoreFixture, write a list into its local file and load it. They then call one store method and
 * check its return value, the local file's bytes, the snapshot and what the callbacks recorded.
 * Describe flattens a load result or tree into one "depth:text" string, so whole trees compare in
 * a single QCOMPARE.
 */
#include "contacts/contact_file.h"
#include "contacts/contact_store.h"
#include "util/locale_text.h"

#include "common/test_files.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;

namespace {

// The UTF-8 byte order mark; every file the store saves starts with it, as saveIsByteExact shows.
const QByteArray kBom("\xEF\xBB\xBF");

// "0:A|1:b": depth and text of every node, or "!DepthJump@1" style for a failed load.
QString Describe(const ContactLoadResult &result)
{
    // Each error returns its own "!" marker, so a failed load can never equal a node string; only
    // DepthJump carries a line number.
    switch (result.error) {
    case ContactLoadError::None:
        break;
    case ContactLoadError::Unreadable:
        return QStringLiteral("!Unreadable");
    case ContactLoadError::DepthJump:
        return QStringLiteral("!DepthJump@%1").arg(result.errorLine);
    case ContactLoadError::TooManyEntries:
        return QStringLiteral("!TooManyEntries");
    }
    QStringList nodes;
    for (const ContactEntry &entry : result.tree.entries())
        nodes << QString::number(entry.depth) + QLatin1Char(':') + entry.text;
    return nodes.join(QLatin1Char('|'));
}

QString Describe(const ContactMasterTree &tree)
{
    // Wraps a tree in a successful result so both overloads share one formatter; errorLine -1 is
    // never read when error is None.
    return Describe(ContactLoadResult{ContactLoadError::None, tree, -1});
}

ContactMasterTree TreeOf(const QString &lines)
{
    ContactLoadResult result = contact_file::Parse(lines);
    Q_ASSERT(result.ok());
    return result.tree;
}

QByteArray Utf16(const QString &text, QStringConverter::Encoding encoding)
{
    // WriteBom puts the encoding's own byte order mark first, which the ByBom rule needs in order
    // to recognise UTF-16.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// A list of `count` lines "PCn;Ник n", every tenth a group with the next nine as members.
QByteArray ManyEntries(int count)
{
    // One line per entry. For example, count 12 gives "[GROUP 0]", tabbed PC1 to PC9, "[GROUP 10]"
    // and tabbed PC11: 12 lines and 12 entries.
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 0)
            text += QStringLiteral("[GROUP %1]\r\n").arg(i);
        else
            text += QStringLiteral("\tPC%1;Ник %1\r\n").arg(i);
    }
    return kBom + text.toUtf8();
}

// A store in a temporary data folder that records what it tells the windows.
struct StoreFixture
{
    // Declared before store because the store's constructor reads dir.path(); members are built in
    // declaration order.
    QTemporaryDir dir;
    QStringList notices;
    QStringList questions;
    QStringList writeFailures;
    QList<int> selections;
    int rebuilds = 0;
    bool answerYes = false;
    // Built last; its callbacks capture this and append to the lists declared above, in the order
    // notice, question, write failure, rebuild, selection.
    ContactStore store;

    StoreFixture()
        : store(ContactStore::LocalContactFile(dir.path()),
                ContactStoreCallbacks{
                    [this](const QString &text) { notices << text; },
                    [this](const QString &caption, const QString &text) {
                        questions << caption + QLatin1Char('|') + text;
                        // Every question gets whatever answerYes holds at the moment it is asked.
                        return answerYes;
                    },
                    [this](const QString &message) { writeFailures << message; },
                    [this] { ++rebuilds; },
                    [this](int index) { selections << index; },
                })
    {}

    QString localFile() const { return ContactStore::LocalContactFile(dir.path()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Puts `lines` (UTF-8) into the local file and loads it.
    bool load(const QString &lines)
    {
        // Writes the text with a BOM and then rebuilds from the file through MySetStatus(0). It
        // returns true only when no notice was shown and the snapshot has as many rows as the
        // master tree.
        if (!WriteBytes(localFile(), kBom + lines.toUtf8()))
            return false;
        store.MySetStatus(0);
        return notices.isEmpty() && store.snapshot()->size() == store.Tree_All().size();
    }
};

// Rows 0 to 6: a group with two members, a root contact whose nick repeats row 1's in another
// case, a contact with a bracketed nick, a bare address and a contact with four fields and an
// empty address. Shared by lookups, viewTextAndIcon, getIPFromList and addFavorites.
const QString kLookupList = QStringLiteral("[Работа]\r\n"
                                           "\tPC1;Анна;192.168.0.5;0\r\n"
                                           "\tpc2;Борис\r\n"
                                           "PC3;анна\r\n"
                                           "x;[y]\r\n"
                                           "192.168.0.9\r\n"
                                           "hedge;Ёжик;;1\r\n");

} // namespace

class TestContactStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitFields_data();
    void splitFields();
    void isTextGroup_data();
    void isTextGroup();
    void loadRules_data();
    void loadRules();
    void decoding_data();
    void decoding();
    void saveIsByteExact_data();
    void saveIsByteExact();
    void capacity();
    void longLine();
    void localeText_data();
    void localeText();
    void lookups_data();
    void lookups();
    void viewTextAndIcon();
    void getIPFromList_data();
    void getIPFromList();
    void checkGeneralList_data();
    void checkGeneralList();
    void rebuildCreatesMissingLocalFile();
    void rebuildWithSharedListGone();
    void failedLoadKeepsList_data();
    void failedLoadKeepsList();
    void setStatusIndexRule_data();
    void setStatusIndexRule();
    void addFavorites_data();
    void addFavorites();
    void addFavoritesWhenFull();
    void delFavorites_data();
    void delFavorites();
    void loadUsersConvertsAnsiList();
    void writeFailureKeepsMasterTree();
    void snapshotOutlivesRebuild();
    void masterTreeEdits_data();
    void masterTreeEdits();
};

void TestContactStore::splitFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");

    // Without ';' the whole line is both network name and nick; a missing address is empty and a
    // missing fourth field defaults to "1".
    QTest::newRow("bare name") << "PC1" << QStringList{"PC1", "PC1", "", "1"};
    QTest::newRow("two fields") << "PC1;Ann" << QStringList{"PC1", "Ann", "", "1"};
    QTest::newRow("three fields") << "PC1;Ann;10.0.0.1"
                                  << QStringList{"PC1", "Ann", "10.0.0.1", "1"};
    QTest::newRow("four fields") << "PC1;Ann;;0" << QStringList{"PC1", "Ann", "", "0"};
    // A line splits into at most four fields: everything after the third ';' stays in the fourth.
    QTest::newRow("fifth stays in fourth") << "a;b;c;d;e" << QStringList{"a", "b", "c", "d;e"};
    // A fourth field that is present but empty stays empty; the default "1" applies only when the
    // field is missing.
    QTest::newRow("empty flag") << "a;b;c;" << QStringList{"a", "b", "c", ""};
    QTest::newRow("only separators") << ";;;" << QStringList{"", "", "", ""};
    QTest::newRow("group") << "[Work]" << QStringList{"[Work]", "[Work]", "", "1"};
    QTest::newRow("empty line") << "" << QStringList{"", "", "", "1"};
}

void TestContactStore::splitFields()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const ContactFields got = SplitContactLine(line);
    QCOMPARE((QStringList{got.netName, got.nick, got.ip, got.refIp}), fields);
}

void TestContactStore::isTextGroup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("group");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("lone bracket") << "[" << false;
    // Brackets at both ends are enough, even with nothing between them.
    QTest::newRow("empty name") << "[]" << true;
    QTest::newRow("name") << "[Работа]" << true;
    QTest::newRow("no closing") << "[Work" << false;
    QTest::newRow("no opening") << "Work]" << false;
    // The text starts with "x", so a bracketed nick after ';' does not make a group.
    QTest::newRow("contact line with bracketed nick") << "x;[y]" << false;
    // No trimming is done: a leading blank already stops group recognition.
    QTest::newRow("leading blank") << " [x]" << false;
}

void TestContactStore::isTextGroup()
{
    QFETCH(QString, text);
    QFETCH(bool, group);
    QCOMPARE(IsTextGroup(text), group);
}

void TestContactStore::loadRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("nodes");

    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("lone BOM") << kBom << "";
    QTest::newRow("only line") << QByteArray("PC1") << "0:PC1";
    QTest::newRow("TAB is a level") << QByteArray("[W]\r\n\tPC1\r\nPC2\r\n") << "0:[W]|1:PC1|0:PC2";
    QTest::newRow("blank is a level") << QByteArray("[W]\r\n PC1\r\n") << "0:[W]|1:PC1";
    // Each leading TAB or blank counts as one level, whichever mix is used.
    QTest::newRow("TAB and blank are two levels")
        << QByteArray("A\r\n\tB\r\n\t C\r\n") << "0:A|1:B|2:C";
    // The first line's indent is ignored; later depths are then measured against that root at
    // depth 0.
    QTest::newRow("first line is a root whatever its depth")
        << QByteArray("\t\tA\r\n\tB\r\n") << "0:A|1:B";
    QTest::newRow("depth after an indented first line counts from the root")
        << QByteArray("\t\tA\r\n\t\tB\r\n") << "!DepthJump@1";
    QTest::newRow("climb to the root")
        << QByteArray("A\r\n\tB\r\n\t\tC\r\nD\r\n") << "0:A|1:B|2:C|0:D";
    QTest::newRow("climb one level")
        << QByteArray("A\r\n\tB\r\n\t\tC\r\n\tD\r\n") << "0:A|1:B|2:C|1:D";
    QTest::newRow("two blanks under a root fail") << QByteArray("A\r\n  B\r\n") << "!DepthJump@1";
    // The jump is on the third line, which is number 2 when counted from 0.
    QTest::newRow("two levels deeper later fails")
        << QByteArray("A\r\n\tB\r\n\t\t\tC\r\nD\r\n") << "!DepthJump@2";
    QTest::newRow("LF, lone CR, no last break") << QByteArray("A\nB\rC") << "0:A|0:B|0:C";
    // The lone CR ends "A", and the CR LF that follows ends an empty line.
    QTest::newRow("CR CR LF is two breaks") << QByteArray("A\r\r\nB\r\n") << "0:A|0:|0:B";
    QTest::newRow("empty line is an empty node") << QByteArray("A\r\n\r\nB\r\n") << "0:A|0:|0:B";
    // A line of indentation only becomes an empty node at that depth.
    QTest::newRow("blank-only line") << QByteArray("A\r\n\t\r\n") << "0:A|1:";
    // Only leading indentation is stripped; inner and trailing blanks stay in the text.
    QTest::newRow("inner blanks stay") << QByteArray("\tA B ;C \r\n") << "0:A B ;C ";
}

void TestContactStore::loadRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, nodes);
    QCOMPARE(Describe(contact_file::Decode(bytes, ContactDecoding::Utf8)), nodes);
    // Every row is run again under ByBom with a UTF-8 BOM prepended if missing, so both rules must
    // agree on UTF-8 input.
    const QByteArray marked = bytes.startsWith(kBom) ? bytes : kBom + bytes;
    QCOMPARE(Describe(contact_file::Decode(marked, ContactDecoding::ByBom)), nodes);
}

void TestContactStore::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("decoding");
    QTest::addColumn<QString>("nodes");

    const int utf8 = int(ContactDecoding::Utf8);
    const int byBom = int(ContactDecoding::ByBom);
    const QByteArray ansi("\x5B\xD0\xE0\xE1\xEE\xF2\xE0\x5D\r\n\tPC1;\xC0\xED\xED\xE0\r\n");
    const QString list = QStringLiteral("[Работа]\r\n\tPC1;Анна\r\n");
    const QString nodes = QStringLiteral("0:[Работа]|1:PC1;Анна");

    // Without a BOM, the ByBom rule reads the bytes in the single-byte code page named by the row
    // and must give the same nodes as the UTF-8 list.
    QTest::newRow("Windows-1251 by BOM rule") << ansi << byBom << nodes;
    QTest::newRow("Windows-1251 as UTF-8")
        << ansi << utf8
        << QStringLiteral(
               "0:[\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD]|1:PC1;\uFFFD\uFFFD\uFFFD\uFFFD");
    // A byte that code page leaves undefined becomes one U+FFFD, and its neighbours still decode.
    QTest::newRow("undefined 1251 byte") << QByteArray("A\x98"
                                                       "B")
                                         << byBom << QStringLiteral("0:A\uFFFDB");
    QTest::newRow("UTF-8 BOM") << kBom + list.toUtf8() << byBom << nodes;
    QTest::newRow("UTF-8 without BOM") << list.toUtf8() << utf8 << nodes;
    QTest::newRow("UTF-16 LE") << Utf16(list, QStringConverter::Utf16LE) << byBom << nodes;
    QTest::newRow("UTF-16 BE") << Utf16(list, QStringConverter::Utf16BE) << byBom << nodes;
    // Five bytes: the BOM, "A" with its zero byte, and a lone "B". The unpaired last byte becomes
    // one U+FFFD.
    QTest::newRow("UTF-16 odd last byte") << QByteArray("\xFF\xFE"
                                                        "A\0B",
                                                        5)
                                          << byBom << QStringLiteral("0:A\uFFFD");
    // The first unit is a high surrogate with no low surrogate after it, so it becomes U+FFFD and
    // "A" still decodes.
    QTest::newRow("UTF-16 lone surrogate") << QByteArray("\xFF\xFE\x00\xD8"
                                                         "A\0",
                                                         6)
                                           << byBom << QStringLiteral("0:\uFFFDA");
    // Under the UTF-8 rule both BOM bytes are invalid, each giving its own U+FFFD.
    QTest::newRow("UTF-16 BOM as UTF-8") << QByteArray("\xFF\xFE"
                                                       "A")
                                         << utf8 << QStringLiteral("0:\uFFFD\uFFFDA");
    // The lone 0xC3 at the end starts a sequence that never finishes, so it too becomes U+FFFD.
    QTest::newRow("invalid UTF-8 bytes become U+FFFD")
        << QByteArray("PC\xFF"
                      "1;Ann\xC3")
        << utf8 << QStringLiteral("0:PC\uFFFD1;Ann\uFFFD");
    // Only the first BOM is dropped; the second stays in the text as U+FEFF.
    QTest::newRow("second BOM is text") << kBom + kBom + "A" << utf8 << QStringLiteral("0:\uFEFFA");
}

void TestContactStore::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, decoding);
    QFETCH(QString, nodes);
    QCOMPARE(Describe(contact_file::Decode(bytes, ContactDecoding(decoding))), nodes);
}

void TestContactStore::saveIsByteExact_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("saved");

    // Even an empty list is saved as the BOM alone, never as a zero-byte file.
    QTest::newRow("empty list is the BOM") << QByteArray() << kBom;
    QTest::newRow("group with members")
        << kBom + QByteArray("[W]\r\n\tPC1;Ann;\r\n\tPC2\r\nPC3;Bob;10.0.0.3;0\r\n")
        << kBom + QByteArray("[W]\r\n\tPC1;Ann;\r\n\tPC2\r\nPC3;Bob;10.0.0.3;0\r\n");
    // Leading blanks become TABs, every break becomes CR LF, and the last line gains a break.
    QTest::newRow("BOM added, blanks become TABs, line ends become CR LF")
        << QByteArray("[W]\n PC1\rPC2") << kBom + QByteArray("[W]\r\n\tPC1\r\nPC2\r\n");
    QTest::newRow("indent of the first line dropped")
        << QByteArray("\t\tA\r\n\tB\r\n") << kBom + QByteArray("A\r\n\tB\r\n");
    QTest::newRow("Cyrillic as UTF-8")
        << QStringLiteral("Ёжик").toUtf8() << kBom + QStringLiteral("Ёжик\r\n").toUtf8();
}

void TestContactStore::saveIsByteExact()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, saved);

    StoreFixture f;
    QVERIFY(WriteBytes(f.path("in.vlm"), input));
    // LoadUsers also rewrites the local file, so both that file and a later SaveUsers copy are
    // compared with the expected bytes.
    QVERIFY(f.store.LoadUsers(f.path("in.vlm"), ContactDecoding::Utf8));
    QCOMPARE(ReadBytes(f.localFile()), saved);
    QVERIFY(f.store.SaveUsers(f.path("out.vlm")));
    QCOMPARE(ReadBytes(f.path("out.vlm")), saved);
}

void TestContactStore::capacity()
{
    // Exactly kMaxEntries still loads in full.
    const ContactLoadResult full =
        contact_file::Decode(ManyEntries(ContactMasterTree::kMaxEntries), ContactDecoding::Utf8);
    QVERIFY(full.ok());
    QCOMPARE(full.tree.size(), ContactMasterTree::kMaxEntries);

    // One entry more is refused as a whole: nothing of it reaches the list in use.
    StoreFixture f;
    QVERIFY(f.load(QStringLiteral("PC1\r\n")));
    const QByteArray before = ReadBytes(f.localFile());
    QVERIFY(WriteBytes(f.path("big.vlm"), ManyEntries(ContactMasterTree::kMaxEntries + 1)));
    QVERIFY(!f.store.LoadUsers(f.path("big.vlm"), ContactDecoding::ByBom));
    // The notice names the file that was too large.
    QCOMPARE(f.notices, QStringList{contact_texts::TooManyEntries(f.path("big.vlm"))});
    QCOMPARE(ReadBytes(f.localFile()), before);
    QCOMPARE(f.store.Tree_All().size(), 1);

    // The same file as the list in use: the rebuild fails and keeps the previous list.
    f.notices.clear();
    QVERIFY(WriteBytes(f.localFile(), ManyEntries(ContactMasterTree::kMaxEntries + 1)));
    // MyCreateFavList rebuilds from the local file; it fails, and the snapshot still holds the one
    // earlier entry.
    QVERIFY(!f.store.MyCreateFavList());
    QCOMPARE(f.notices, QStringList{contact_texts::TooManyEntries(f.localFile())});
    QCOMPARE(f.store.snapshot()->size(), 1);
}

void TestContactStore::longLine()
{
    // 1 << 20 = 1048576 letters of two UTF-8 bytes each, so the line is over 2 MiB. Reading,
    // lookup and saving must all handle it whole.
    const QString nick = QString(1 << 20, QChar(0x0416)); // "Ж" a million times
    const QByteArray file = kBom + QByteArray("PC1;") + nick.toUtf8() + "\r\n";
    StoreFixture f;
    QVERIFY(WriteBytes(f.localFile(), file));
    // MySetStatus returns the selected row, here 0.
    QCOMPARE(f.store.MySetStatus(0), 0);
    QCOMPARE(f.store.MyGetNick(QStringLiteral("pc1")), nick);
    QVERIFY(f.store.SaveUsers(f.path("copy.vlm")));
    QCOMPARE(ReadBytes(f.path("copy.vlm")), file);
}

void TestContactStore::localeText_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("Latin") << "pc1"
                           << "PC1" << true;
    QTest::newRow("Cyrillic") << "анна"
                              << "АННА" << true;
    QTest::newRow("yo") << "ёжик"
                        << "ЁЖИК" << true;
    QTest::newRow("mixed scripts") << "Pc-Ёж"
                                   << "pC-ёЖ" << true;
    // Case folding pairs ё with Ё only, never with е.
    QTest::newRow("e is not yo") << "ежик"
                                 << "ЁЖИК" << false;
    // Letters that look alike but come from different scripts never compare equal.
    QTest::newRow("Latin A is not Cyrillic A") << "A"
                                               << "А" << false;
}

void TestContactStore::localeText()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SameTextLocale(a, b), same);
}

void TestContactStore::lookups_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("result");

    // Rows 1 and 3 both match once case is ignored; the first, row 1, wins.
    QTest::newRow("index: duplicate nick gives the first") << "index"
                                                           << "АННА"
                                                           << "1";
    QTest::newRow("index: Cyrillic yo") << "index"
                                        << "ёжик"
                                        << "6";
    // A group is found by its bracketed text in any case; its bare name is not a nick, as the next
    // row shows.
    QTest::newRow("index: bracketed group") << "index"
                                            << "[работа]"
                                            << "0";
    QTest::newRow("index: bare group name is no nick") << "index"
                                                       << "Работа"
                                                       << "-1";
    // The bracketed nick "[y]" matches as a nick whatever its case, at row 4.
    QTest::newRow("index: bracketed nick") << "index"
                                           << "[Y]"
                                           << "4";
    QTest::newRow("index: unknown") << "index"
                                    << "Вася"
                                    << "-1";
    QTest::newRow("comp: first of duplicates") << "comp"
                                               << "анна"
                                               << "PC1";
    QTest::newRow("comp: group gives its line") << "comp"
                                                << "[РАБОТА]"
                                                << "[Работа]";
    // For a contact line, MyGetComp gives field 1, the network name.
    QTest::newRow("comp: bracketed nick gives field 1") << "comp"
                                                        << "[y]"
                                                        << "x";
    // Unknown names come back unchanged.
    QTest::newRow("comp: unknown stays") << "comp"
                                         << "Вася"
                                         << "Вася";
    QTest::newRow("nick: network name any case") << "nick"
                                                 << "PC2"
                                                 << "Борис";
    // The stored address is matched too, but only exactly: the next row's leading blank finds
    // nothing.
    QTest::newRow("nick: stored IP") << "nick"
                                     << "192.168.0.5"
                                     << "Анна";
    QTest::newRow("nick: IP only exactly") << "nick"
                                           << " 192.168.0.5"
                                           << " 192.168.0.5";
    // A bare-address line has the address as both network name and nick, so the returned nick is
    // the same text.
    QTest::newRow("nick: IP as network name") << "nick"
                                              << "192.168.0.9"
                                              << "192.168.0.9";
    QTest::newRow("nick: unknown stays") << "nick"
                                         << "pc9"
                                         << "pc9";
    // An empty argument is not matched against the contacts' empty address fields; it comes back
    // as it was given.
    QTest::newRow("nick: empty name matches no empty IP") << "nick"
                                                          << ""
                                                          << "";
}

void TestContactStore::lookups()
{
    QFETCH(QString, lookup);
    QFETCH(QString, argument);
    QFETCH(QString, result);

    StoreFixture f;
    QVERIFY(f.load(kLookupList));
    if (lookup == QLatin1String("index"))
        QCOMPARE(QString::number(f.store.MyGetIndex(argument)), result);
    else if (lookup == QLatin1String("comp"))
        QCOMPARE(f.store.MyGetComp(argument), result);
    else
        QCOMPARE(f.store.MyGetNick(argument), result);
}

void TestContactStore::viewTextAndIcon()
{
    StoreFixture f;
    QVERIFY(f.load(kLookupList));
    const auto columns = f.store.snapshot();
    QStringList views;
    QList<int> icons;
    for (int i = 0; i < columns->size(); ++i) {
        views << columns->viewText(i);
        icons << columns->viewIcon(i);
    }
    // The shown text is the nick with its brackets taken off, for groups and bracketed nicks
    // alike.
    QCOMPARE(views, (QStringList{"Работа", "Анна", "Борис", "анна", "y", "192.168.0.9", "Ёжик"}));
    // Icon 4 marks every bracketed nick, group or not; every other row gets 0.
    QCOMPARE(icons, (QList<int>{4, 0, 0, 0, 4, 0, 0}));
    QCOMPARE(columns->nicks(),
             (QStringList{"[Работа]", "Анна", "Борис", "анна", "[y]", "192.168.0.9", "Ёжик"}));
    QCOMPARE(columns->NetName_List(),
             (QStringList{"[Работа]", "PC1", "pc2", "PC3", "x", "192.168.0.9", "hedge"}));
    // Only PC1 stores an address; hedge's empty third field stays empty.
    QCOMPARE(columns->IP_List(), (QStringList{"", "192.168.0.5", "", "", "", "", ""}));
    // Rows without a fourth field get "1"; PC1 has "0" and hedge has "1" written out.
    QCOMPARE(columns->RefIP_List(), (QStringList{"1", "0", "1", "1", "1", "1", "1"}));
}

void TestContactStore::getIPFromList_data()
{
    QTest::addColumn<bool>("isWinNT");
    QTest::addColumn<bool>("sendByIp");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("address");

    // Row 1 (PC1) stores an address, and with both flags on that address is used.
    QTest::newRow("by IP, IP stored") << true << true << 1 << "192.168.0.5";
    // pc2 stores no address, so its network name is used instead.
    QTest::newRow("by IP, no IP stored") << true << true << 2 << "pc2";
    QTest::newRow("by name although IP stored") << true << false << 1 << "PC1";
    // The stored address is used only when both flags are set.
    QTest::newRow("not NT") << false << true << 1 << "PC1";
    // There are seven rows, so 7 is one past the end; out-of-range indexes give an empty string.
    QTest::newRow("index past the end") << true << true << 7 << "";
    QTest::newRow("index -1") << true << true << -1 << "";
}

void TestContactStore::getIPFromList()
{
    QFETCH(bool, isWinNT);
    QFETCH(bool, sendByIp);
    QFETCH(int, index);
    QFETCH(QString, address);

    StoreFixture f;
    QVERIFY(f.load(kLookupList));
    QCOMPARE(f.store.GetIPFromList(index, SendAddressOptions{isWinNT, sendByIp}), address);
}

void TestContactStore::checkGeneralList_data()
{
    QTest::addColumn<bool>("generalOn");
    // An empty entry means no name was given, and a null QString is passed.
    QTest::addColumn<QString>("generalFile"); // "shared", "missing", "folder" or ""
    QTest::addColumn<bool>("sharedInUse");
    QTest::addColumn<bool>("switchOffGeneral");
    QTest::addColumn<bool>("notified");

    QTest::newRow("off") << false << "shared" << false << false << false;
    QTest::newRow("on, file there") << true << "shared" << true << false << false;
    QTest::newRow("on, file missing") << true << "missing" << false << true << true;
    QTest::newRow("on, a folder") << true << "folder" << false << true << true;
    QTest::newRow("on, no name") << true << "" << false << true << true;
}

void TestContactStore::checkGeneralList()
{
    QFETCH(bool, generalOn);
    QFETCH(QString, generalFile);
    QFETCH(bool, sharedInUse);
    QFETCH(bool, switchOffGeneral);
    QFETCH(bool, notified);

    StoreFixture f;
    // The shared file holds only a BOM, which is an empty but loadable list.
    QVERIFY(WriteBytes(f.path("shared"), kBom));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder")));
    const QString generalPath = generalFile.isEmpty() ? QString() : f.path(generalFile);

    const ContactFileChoice choice = f.store.CheckGeneralList(generalOn, generalPath);
    QCOMPARE(choice.sharedListInUse, sharedInUse);
    // When the shared list is not used, the choice falls back to the fixture's local file, and
    // s_ContactFile reports the same path.
    QCOMPARE(choice.contactFile, sharedInUse ? generalPath : f.localFile());
    QCOMPARE(f.store.s_ContactFile(), choice.contactFile);
    QCOMPARE(choice.switchOffGeneralList, switchOffGeneral);
    // Using the shared list turns auto-add and the address refresh timer off; the local list
    // leaves the timer on.
    QCOMPARE(choice.switchOffAutoAdd, sharedInUse);
    QCOMPARE(choice.ipRefreshTimerEnabled, !sharedInUse);
    // The notice appears only when the shared list was switched on but its path is missing, is a
    // folder or is empty.
    QCOMPARE(f.notices,
             notified ? QStringList{QStringLiteral("Общий список пользователей недоступен.\r\n"
                                                   "Загружен локальный список пользователей.")}
                      : QStringList{});
}

void TestContactStore::rebuildCreatesMissingLocalFile()
{
    StoreFixture f;
    f.store.CheckGeneralList(false, QString());
    // With no local file, the rebuild creates it as a BOM alone. With no rows the selection is -1,
    // and no notice is shown.
    QCOMPARE(f.store.MySetStatus(0), -1);
    QCOMPARE(ReadBytes(f.localFile()), kBom);
    QCOMPARE(f.selections, QList<int>{-1});
    QCOMPARE(f.rebuilds, 1);
    QCOMPARE(f.notices, QStringList{});
}

void TestContactStore::rebuildWithSharedListGone()
{
    StoreFixture f;
    const QString shared = f.path("shared.vlm");
    QVERIFY(WriteBytes(shared, kBom + QByteArray("PC1;Ann\r\nPC2;Bob\r\n")));
    f.store.CheckGeneralList(true, shared);
    QVERIFY(f.store.MyCreateFavList());

    // After a good rebuild the shared file disappears. The next rebuild fails and keeps Ann and
    // Bob, and neither file is created.
    QVERIFY(QFile::remove(shared));
    QVERIFY(!f.store.MyCreateFavList());
    QCOMPARE(f.notices, QStringList{QStringLiteral("Общий список пользователей недоступен.")});
    QCOMPARE(f.store.snapshot()->nicks(), (QStringList{"Ann", "Bob"}));
    QVERIFY(!QFile::exists(shared));
    QVERIFY(!QFile::exists(f.localFile()));
}

void TestContactStore::failedLoadKeepsList_data()
{
    QTest::addColumn<QByteArray>("broken");
    QTest::newRow("two levels deeper") << QByteArray("PC9\r\n  PC10\r\n");
    QTest::newRow("deeper after climbing") << QByteArray("A\r\n\tB\r\nC\r\n\t\tD\r\n");
}

void TestContactStore::failedLoadKeepsList()
{
    QFETCH(QByteArray, broken);

    StoreFixture f;
    QVERIFY(f.load(QStringLiteral("PC1;Ann\r\nPC2;Bob\r\n")));
    QVERIFY(WriteBytes(f.localFile(), broken));
    f.rebuilds = 0;
    // The requested index 1 is still returned with the old list. The notice shown for the
    // unparsable file is the not-found text with its path.
    QCOMPARE(f.store.MySetStatus(1), 1);
    QCOMPARE(f.notices, QStringList{QStringLiteral("Файл \"") + f.localFile() +
                                    QStringLiteral("\" не найден.")});
    QCOMPARE(f.rebuilds, 0);
    QCOMPARE(f.store.snapshot()->nicks(), (QStringList{"Ann", "Bob"}));

    // The next change writes the whole previous list, not a part of the broken one.
    QVERIFY(f.store.MyAddFavorites(QStringLiteral("PC3")));
    QCOMPARE(ReadBytes(f.localFile()), kBom + QByteArray("PC1;Ann\r\nPC2;Bob\r\nPC3\r\n"));
}

void TestContactStore::setStatusIndexRule_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("selected");

    // With three rows, n in 0..2 is selected as given, and any other value, including -1 and 3,
    // selects 0.
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("last") << 2 << 2;
    QTest::newRow("count") << 3 << 0;
    QTest::newRow("far beyond") << 40000 << 0;
    QTest::newRow("other negative") << -7 << 0;
}

void TestContactStore::setStatusIndexRule()
{
    QFETCH(int, n);
    QFETCH(int, selected);

    StoreFixture f;
    QVERIFY(WriteBytes(f.localFile(), kBom + QByteArray("A\r\nB\r\nC\r\n")));
    QCOMPARE(f.store.MySetStatus(n), selected);
    QCOMPARE(f.selections, QList<int>{selected});
}

void TestContactStore::addFavorites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("added");

    // A name is a duplicate if it matches a network name, a nick, a bare group name or a shown
    // text, ignoring case. Nothing is added then, and f_Found is set.
    QTest::newRow("network name in another case") << "pc1" << false;
    QTest::newRow("nick in another case") << "БОРИС" << false;
    QTest::newRow("group's bare name") << "работа" << false;
    QTest::newRow("bracketed nick's shown text") << "Y" << false;
    // "[Работа]" is the group line's network name field, so it counts as present.
    QTest::newRow("bracketed group text is its network name") << "[Работа]" << false;
    // A new name is appended as a plain root line and selected as row 7, the eighth row.
    QTest::newRow("new name") << "PC7" << true;
    QTest::newRow("new Cyrillic name") << "Вася" << true;
}

void TestContactStore::addFavorites()
{
    QFETCH(QString, name);
    QFETCH(bool, added);

    StoreFixture f;
    QVERIFY(f.load(kLookupList));
    const QByteArray before = ReadBytes(f.localFile());
    f.selections.clear();

    QCOMPARE(f.store.MyAddFavorites(name), added);
    QCOMPARE(f.store.f_Found(), !added);
    QCOMPARE(f.notices, QStringList{});
    if (added) {
        // Only the bare name and CR LF are appended to the end of the file's bytes.
        QCOMPARE(ReadBytes(f.localFile()), before + name.toUtf8() + "\r\n");
        QCOMPARE(f.selections, QList<int>{7});
        QCOMPARE(f.store.snapshot()->size(), 8);
    } else {
        QCOMPARE(ReadBytes(f.localFile()), before);
        QCOMPARE(f.selections, QList<int>{});
    }
}

void TestContactStore::addFavoritesWhenFull()
{
    StoreFixture f;
    QVERIFY(WriteBytes(f.localFile(), ManyEntries(ContactMasterTree::kMaxEntries)));
    QCOMPARE(f.store.MySetStatus(0), 0);
    const QByteArray before = ReadBytes(f.localFile());

    // A full list refuses the addition with the ListFull notice; f_Found stays false because no
    // duplicate was found.
    QVERIFY(!f.store.MyAddFavorites(QStringLiteral("PC-NEW")));
    QVERIFY(!f.store.f_Found());
    QCOMPARE(f.notices, QStringList{contact_texts::ListFull()});
    QCOMPARE(ReadBytes(f.localFile()), before);
    // EditList also refuses an edit that would go past the limit, and the tree keeps its size.
    QVERIFY(!f.store.EditList([](ContactMasterTree &tree) { tree.appendRoot("PC-NEW"); }));
    QCOMPARE(f.store.Tree_All().size(), ContactMasterTree::kMaxEntries);
}

void TestContactStore::delFavorites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("notice");

    // Expected trees list each node as depth and whole line, fields included.
    const QString all = QStringLiteral("0:[Работа]|1:PC1;Анна|1:pc2;Борис|0:PC3;анна|0:x;[y]");
    const QString groupQuestion =
        QStringLiteral("Удаление группы|Это действие удалит ВСЕХ пользователей группы.\r\n"
                       "Вы действительно хотите удалить группу \"РАБОТА\"?");

    // Deletion removes the last match, row 3, while lookups take the first.
    QTest::newRow("duplicate nick removes the last")
        << "АННА" << false << true << QStringLiteral("0:[Работа]|1:PC1;Анна|1:pc2;Борис|0:x;[y]")
        << ""
        << "";
    QTest::newRow("member of a group")
        << "борис" << false << true << QStringLiteral("0:[Работа]|1:PC1;Анна|0:PC3;анна|0:x;[y]")
        << ""
        << "";
    // Deleting a group asks first, with the name in upper case; answering No keeps the whole tree.
    QTest::newRow("group answered No")
        << "[работа]" << false << false << all << groupQuestion << "";
    QTest::newRow("group answered Yes with its members")
        << "[работа]" << true << true << QStringLiteral("0:PC3;анна|0:x;[y]") << groupQuestion
        << "";
    // An unlisted name gives a notice with the name in upper case and asks nothing.
    QTest::newRow("not listed") << "Вася" << true << false << all << ""
                                << QStringLiteral("\"ВАСЯ\" нет в списке!");
    QTest::newRow("bare group name is no nick")
        << "Работа" << true << false << all << "" << QStringLiteral("\"РАБОТА\" нет в списке!");
}

void TestContactStore::delFavorites()
{
    QFETCH(QString, name);
    QFETCH(bool, answerYes);
    QFETCH(bool, removed);
    QFETCH(QString, remaining);
    QFETCH(QString, question);
    QFETCH(QString, notice);

    StoreFixture f;
    QVERIFY(
        f.load(QStringLiteral("[Работа]\r\n\tPC1;Анна\r\n\tpc2;Борис\r\nPC3;анна\r\nx;[y]\r\n")));
    const QByteArray before = ReadBytes(f.localFile());
    f.answerYes = answerYes;
    f.rebuilds = 0;

    // The result goes to the target file: the local file keeps its bytes, no rebuild happens, and
    // the target is written only when something was removed.
    const QString target = f.path("target.vlm");
    QCOMPARE(f.store.MyDelFavorites(name, target), removed);
    QCOMPARE(Describe(f.store.Tree_All()), remaining);
    QCOMPARE(f.questions, question.isEmpty() ? QStringList{} : QStringList{question});
    QCOMPARE(f.notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
    QCOMPARE(f.rebuilds, 0);
    QCOMPARE(ReadBytes(f.localFile()), before);
    if (removed)
        QCOMPARE(Describe(contact_file::Read(target, ContactDecoding::Utf8)), remaining);
    else
        QVERIFY(!QFile::exists(target));
}

void TestContactStore::loadUsersConvertsAnsiList()
{
    const QByteArray ansi("\x5B\xD0\xE0\xE1\xEE\xF2\xE0\x5D\r\n\tPC1;\xC0\xED\xED\xE0\r\n");
    const QByteArray converted = kBom + QStringLiteral("[Работа]\r\n\tPC1;Анна\r\n").toUtf8();

    StoreFixture f;
    QVERIFY(f.load(QStringLiteral("OLD\r\n")));
    QVERIFY(WriteBytes(f.path("ansi.vlm"), ansi));
    f.selections.clear();
    QVERIFY(f.store.LoadUsers(f.path("ansi.vlm"), ContactDecoding::ByBom));
    QCOMPARE(ReadBytes(f.localFile()), converted);
    QCOMPARE(ReadBytes(f.path("ansi.vlm")), ansi);
    // After the load, row 0 is selected.
    QCOMPARE(f.selections, QList<int>{0});
    QCOMPARE(f.store.MyGetComp(QStringLiteral("анна")), QStringLiteral("PC1"));

    // The settings dialog's load reads the same bytes as UTF-8 and does not convert.
    QVERIFY(f.store.LoadUsers(f.path("ansi.vlm"), ContactDecoding::Utf8));
    QCOMPARE(f.store.MyGetIndex(QStringLiteral("Анна")), -1);
    QVERIFY(ReadBytes(f.localFile()).contains("\xEF\xBF\xBD"));
}

void TestContactStore::writeFailureKeepsMasterTree()
{
    StoreFixture f;
    const QString folder = f.path("data");
    QVERIFY(QDir().mkpath(folder));
    // Only writeFailed is set; the other callbacks stay empty.
    ContactStoreCallbacks callbacks;
    callbacks.writeFailed = [&f](const QString &message) { f.writeFailures << message; };
    ContactStore store(ContactStore::LocalContactFile(folder), callbacks);
    QVERIFY(WriteBytes(ContactStore::LocalContactFile(folder), kBom + QByteArray("PC1\r\n")));
    QCOMPARE(store.MySetStatus(0), 0);

    // The data folder turns into a file: nothing can be written below it any more.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(WriteBytes(folder, "not a folder"));

    QVERIFY(!store.MyAddFavorites(QStringLiteral("PC2")));
    QVERIFY(!store.EditList([](ContactMasterTree &tree) { tree.setText(0, "PC9"); }));
    QCOMPARE(Describe(store.Tree_All()), QStringLiteral("0:PC1"));
    // One failure report per failed write, the add and the edit; the master tree still holds only
    // PC1.
    QCOMPARE(f.writeFailures.size(), 2);
    QVERIFY(f.writeFailures.at(0).contains(ContactStore::LocalContactFile(folder)));
    // SaveUsers into the same unwritable place reports a third failure.
    QVERIFY(!store.SaveUsers(f.path("data/other.vlm")));
    QCOMPARE(f.writeFailures.size(), 3);
}

void TestContactStore::snapshotOutlivesRebuild()
{
    StoreFixture f;
    QVERIFY(f.load(QStringLiteral("PC1;Ann\r\n")));
    // A held snapshot stays alive and unchanged however the store rebuilds afterwards.
    const std::shared_ptr<const ContactColumns> held = f.store.snapshot();

    QVERIFY(f.store.MyAddFavorites(QStringLiteral("PC2")));
    // With the local file as target, the deletion's result lands there, and MySetStatus(0) then
    // rebuilds from it, leaving PC2.
    QVERIFY(f.store.MyDelFavorites(QStringLiteral("Ann"), f.localFile()));
    QCOMPARE(f.store.MySetStatus(0), 0);

    QCOMPARE(held->nicks(), QStringList{"Ann"});
    QCOMPARE(held->MyGetNick(QStringLiteral("pc1")), QStringLiteral("Ann"));
    QCOMPARE(f.store.snapshot()->nicks(), QStringList{"PC2"});
}

void TestContactStore::masterTreeEdits_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("newIndex");
    QTest::addColumn<QString>("nodes");

    // Start: 0 A | 1 [G] | 2 b | 3 c | 4 D
    QTest::newRow("append at root") << "appendRoot" << 0 << 0 << 5 << "0:A|0:[G]|1:b|1:c|0:D|0:N";
    // appendChild puts the new node after the group's last member, before D, at index 4.
    QTest::newRow("append to group") << "appendChild" << 1 << 0 << 4 << "0:A|0:[G]|1:b|1:c|1:N|0:D";
    // A sibling of a member joins its group after the last member.
    QTest::newRow("sibling of a member joins the group")
        << "appendSibling" << 2 << 0 << 4 << "0:A|0:[G]|1:b|1:c|1:N|0:D";
    QTest::newRow("sibling of a root contact")
        << "appendSibling" << 0 << 0 << 5 << "0:A|0:[G]|1:b|1:c|0:D|0:N";
    // Removing a group also removes its two members.
    QTest::newRow("remove group with members") << "remove" << 1 << 0 << -1 << "0:A|0:D";
    QTest::newRow("remove member") << "remove" << 3 << 0 << -1 << "0:A|0:[G]|1:b|0:D";
    // setText turns CR and LF into one blank each, so "N\r\nM" becomes "N  M" with two blanks and
    // stays one line.
    QTest::newRow("set text on one line")
        << "setText" << 4 << 0 << -1 << "0:A|0:[G]|1:b|1:c|0:N  M";
    // A leaves index 0 and ends after c, so its new index is 3.
    QTest::newRow("contact into group")
        << "moveToGroupEnd" << 0 << 1 << 3 << "0:[G]|1:b|1:c|1:A|0:D";
    // c leaves the group and becomes a root line at index 1, before the group.
    QTest::newRow("member before the group")
        << "moveBefore" << 3 << 1 << 1 << "0:A|0:c|0:[G]|1:b|0:D";
    QTest::newRow("group moves with members")
        << "moveBefore" << 1 << 0 << 0 << "0:[G]|1:b|1:c|0:A|0:D";
    // D placed before c takes c's depth 1 and so joins the group.
    QTest::newRow("root contact before a member")
        << "moveBefore" << 4 << 3 << 3 << "0:A|0:[G]|1:b|1:D|1:c";
    // Moving a group before one of its own members is refused with -1, and the tree is unchanged.
    QTest::newRow("group into its own member refused")
        << "moveBefore" << 1 << 2 << -1 << "0:A|0:[G]|1:b|1:c|0:D";
}

void TestContactStore::masterTreeEdits()
{
    QFETCH(QString, operation);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, newIndex);
    QFETCH(QString, nodes);

    ContactMasterTree tree = TreeOf(QStringLiteral("A\n[G]\n\tb\n\tc\nD\n"));
    // Stays -1 for remove and setText, which return no index.
    int index = -1;
    if (operation == QLatin1String("appendRoot"))
        index = tree.appendRoot(QStringLiteral("N"));
    else if (operation == QLatin1String("appendChild"))
        index = tree.appendChild(a, QStringLiteral("N"));
    else if (operation == QLatin1String("appendSibling"))
        index = tree.appendSibling(a, QStringLiteral("N"));
    else if (operation == QLatin1String("remove"))
        tree.removeWithChildren(a);
    else if (operation == QLatin1String("setText"))
        tree.setText(a, QStringLiteral("N\r\nM"));
    else if (operation == QLatin1String("moveToGroupEnd"))
        index = tree.moveToGroupEnd(a, b);
    else
        index = tree.moveBefore(a, b);

    QCOMPARE(index, newIndex);
    QCOMPARE(Describe(tree), nodes);
    // Whatever the edit, the file it writes reads back as the same tree.
    QCOMPARE(contact_file::Decode(contact_file::Serialize(tree), ContactDecoding::Utf8).tree, tree);
}

QTEST_GUILESS_MAIN(TestContactStore)
#include "test_contact_store.moc"
