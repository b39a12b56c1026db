#pragma once

#include "contacts/contact_columns.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmo {

// One node of the contact tree; node i is contact-list entry i.
struct AddressNode
{
    bool checked = false;
    int icon = kIconContact; // kIconUnreachable, kIconGroup, or a status
    int depth = 0;           // 0 on the root level; a group's members are one level deeper
};

// A value copy of the main window's address state: what the address box, the contact tree
// and the options that pick an entry's address showed when a send began.
struct AddressState
{
    int itemIndex = -1; // ComboBox_Comp item index, -1 while its text is typed
    QString text;       // ComboBox_Comp text
    bool f_Checked = false;
    QList<AddressNode> nodes; // TreeView_Users in entry order
    int selectedNode = -1;    // entry index of the selected node, -1 for none
    std::shared_ptr<const ContactColumns> contacts;
    QStringList Domain_List;
    SendAddressOptions sendOptions; // IsWinNT and "Отправлять по IP-адресу"
    bool dxCheckbox_AutoUnCheck = true;
};

} // namespace velmo
