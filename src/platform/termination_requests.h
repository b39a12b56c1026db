#pragma once

#include <QObject>

#include <memory>

namespace velmo {

// Turns the system's polite requests to end the program (SIGTERM, SIGHUP, SIGINT on Linux)
// into a signal on the GUI thread, so that the program can end in its orderly way.
class TerminationRequests : public QObject
{
    Q_OBJECT

public:
    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;

Q_SIGNALS:
    void requested();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmo
