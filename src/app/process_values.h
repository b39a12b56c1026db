#pragma once

#include <QString>

namespace velmo {

// What the process-wide values are computed from; SystemProcessInputs() reads them from
// the running system, tests fill them in for a temporary folder.
struct ProcessInputs
{
    QString dataLocation;          // the per-user data folder (GenericDataLocation)
    QString loginName;             // the local user's login name
    QString hostName;              // the host name, possibly fully qualified
    bool messengerBackend = false; // the Messenger service layer found its backend
};

// Values set once at start-up and read from every thread afterwards. Folders end in '/'.
struct ProcessValues
{
    QString s_DataDir;  // <data location>/Velmo Dispatch/
    QString s_LogsDir;  // s_DataDir + "Logs/"
    QString s_ConfDir;  // s_DataDir + "Conf/"
    QString s_IniFile;  // s_ConfDir + "Velmo.ini"
    QString s_LogFile;  // s_LogsDir + "Velmo.log"
    QString s_UserName; // login name
    QString s_CompName; // short host name
    bool IsWinNT = true;
    bool IsWinXP = true;
    bool IsVistaOrLater = true; // no Messenger service
};

ProcessInputs SystemProcessInputs();
ProcessValues BuildProcessValues(const ProcessInputs &inputs);

// Creates the data, Logs and Conf folders that are missing, one level each and readable by
// the user alone; failures are ignored (later writes into them fail on their own).
void CreateDataFolders(const ProcessValues &values);

// Publishes the values for the whole process. Only the first call takes effect; it returns
// false for every later one.
bool SetProcessValues(ProcessValues values);

// The published values; before SetProcessValues, empty paths and names with default flags.
const ProcessValues &CurrentProcessValues();

// The current away text (s_AnswerText), "Меня нет" until set; changes at run time.
QString AnswerText();
void SetAnswerText(const QString &text);

// f_MainShown: the main window was brought up by the user and has not since been hidden or
// deactivated. False at start.
bool MainShown();
void SetMainShown(bool shown);

} // namespace velmo
