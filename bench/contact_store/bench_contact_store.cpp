// Contact list at its largest (32,767 entries): load + rebuild, and 10,000 MyGetNick
// lookups, each printed as a ratio against reading the same file and splitting it into
// lines (QFile::readAll + split), measured in the same run.
#include "contacts/contact_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmo;

namespace {

constexpr int kEntries = ContactMasterTree::kMaxEntries;
constexpr int kLookups = 10000;
constexpr int kRounds = 7;

const QStringList kNames = {QStringLiteral("Алексей"), QStringLiteral("Борис"),
                            QStringLiteral("Вера"),    QStringLiteral("Галина"),
                            QStringLiteral("Дмитрий"), QStringLiteral("Ёлка"),
                            QStringLiteral("Жанна"),   QStringLiteral("Зоя")};

// Groups of 20 with 19 members each; contacts have Cyrillic nicks and stored IPs.
QByteArray ContactFile()
{
    QString text;
    for (int i = 0; i < kEntries; ++i) {
        if (i % 20 == 0) {
            text += QStringLiteral("[Отдел %1]\r\n").arg(i / 20);
            continue;
        }
        text += QStringLiteral("\tPC-%1;%2 %1;10.%3.%4.%5;1\r\n")
                    .arg(i)
                    .arg(kNames.at(i % kNames.size()))
                    .arg(i / 65536)
                    .arg((i / 256) % 256)
                    .arg(i % 256);
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// What incoming commands look up: network names in another case, stored IPs, and senders
// that are not listed (a full scan in a naive lookup).
QStringList LookupKeys()
{
    QRandomGenerator random(2012);
    QStringList keys;
    for (int k = 0; k < kLookups; ++k) {
        int i = int(random.bounded(kEntries));
        if (i % 20 == 0)
            ++i;
        switch (k % 3) {
        case 0:
            keys << QStringLiteral("pc-%1").arg(i);
            break;
        case 1:
            keys << QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
            break;
        default:
            keys << QStringLiteral("unknown-%1").arg(i);
        }
    }
    return keys;
}

// Median of kRounds runs, in milliseconds.
double Measure(const std::function<void()> &run)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("compnames.vlm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ContactFile()) < 0)
            return 1;
    }

    qsizetype lines = 0;
    const double baseline = Measure([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            lines = file.readAll().split('\n').size();
    });

    ContactStore store(path, {});
    bool loaded = false;
    const double rebuild = Measure([&] { loaded = store.MyCreateFavList(); });
    if (!loaded || store.snapshot()->size() != kEntries) {
        std::fprintf(stderr, "the generated list did not load\n");
        return 1;
    }

    const QStringList keys = LookupKeys();
    int found = 0;
    const double lookups = Measure([&] {
        found = 0;
        for (const QString &key : keys)
            found += store.MyGetNick(key) != key;
    });

    std::printf("contact list: %d entries, %lld lines, %lld bytes\n", kEntries,
                static_cast<long long>(lines), static_cast<long long>(QFile(path).size()));
    std::printf("baseline  readAll + split into lines   %9.2f ms   1.00\n", baseline);
    std::printf("load + rebuild (MyCreateFavList)       %9.2f ms  %5.2f\n", rebuild,
                rebuild / baseline);
    std::printf("%d MyGetNick lookups (%d found)    %9.2f ms  %5.2f\n", kLookups, found, lookups,
                lookups / baseline);
    return 0;
}
