#pragma once

#include <QFileDialog>
#include <QStringList>

#include <functional>

namespace velmo {

// Every file dialog of the program goes through here, so that window tests can preset the
// chosen files instead of blocking on a dialog.
class FileDialog
{
public:
    struct Request
    {
        enum class Kind
        {
            Open,
            OpenMany,
            Save
        };

        Kind kind = Kind::Open;
        QString caption;
        QString proposedName; // file name or folder offered first
        QString filter;       // "Список пользователей VLM (*.vlm)"
        QString defaultSuffix;
    };

    // The chosen files; empty when the user cancelled. Save asks before overwriting.
    static QStringList ask(QWidget *owner, const Request &request);

    using Hook = std::function<QStringList(const Request &)>;
    static void setTestHook(Hook hook);

private:
    inline static Hook s_testHook;
};

} // namespace velmo
