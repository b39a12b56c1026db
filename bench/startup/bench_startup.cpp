// Start-up time and resident memory of Velmo beside a minimal Qt Widgets program with one
// window and a tray icon, both started the same way in the same run. A program counts as
// started when its tray icon is shown and its local socket accepts a connection.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

struct Sample
{
    double startMs = 0;
    double rssMiB = 0;
};

bool Answers(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(50);
}

double ResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Starts the program in a fresh home folder, waits until its socket answers, lets it settle,
// reads its memory and ends it.
Sample Measure(const QString &program, const QStringList &arguments, const QString &socketPath,
               const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    while (!Answers(socketPath) && timer.elapsed() < 30000)
        QThread::msleep(2);
    Sample sample{double(timer.nsecsElapsed()) / 1e6, 0};
    QThread::msleep(500);
    sample.rssMiB = ResidentMiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display: run it under scripts/with-desktop\n");
        return 1;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    const QString velmo = QStringLiteral(VELMO_PROGRAM_PATH);
    const QString baseline = folder + QStringLiteral("/minimal_tray_app");
    constexpr int kRuns = 7;

    std::vector<double> velmoMs, velmoMiB, baseMs, baseMiB;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh home each time: every Velmo run is a first run.
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString velmoSocket =
            home.filePath(QStringLiteral("run/Velmo Dispatch.")) + QString::number(::getuid());
        const QString baseSocket = home.filePath(QStringLiteral("run/baseline"));

        const Sample base = Measure(baseline, {baseSocket}, baseSocket, home);
        const Sample own = Measure(velmo, {}, velmoSocket, home);
        baseMs.push_back(base.startMs);
        baseMiB.push_back(base.rssMiB);
        velmoMs.push_back(own.startMs);
        velmoMiB.push_back(own.rssMiB);
    }

    const double bMs = Median(baseMs), vMs = Median(velmoMs);
    const double bMiB = Median(baseMiB), vMiB = Median(velmoMiB);
    std::printf("bench_startup: median of %d runs\n", kRuns);
    std::printf("  %-34s %8.1f ms  %7.1f MiB resident\n", "minimal window + tray (baseline)", bMs,
                bMiB);
    std::printf("  %-34s %8.1f ms  %7.1f MiB resident\n", "Velmo", vMs, vMiB);
    std::printf("  ratio Velmo / baseline: start-up %.2f, memory %.2f\n", vMs / bMs, vMiB / bMiB);
    return 0;
}
