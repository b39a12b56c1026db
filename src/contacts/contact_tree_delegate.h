#pragma once

#include "contacts/contact_icons.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QStyledItemDelegate>

namespace velmo {

// What a node of a contact tree carries besides its text and check mark.
namespace contact_tree_roles {
inline constexpr int EntryIndex = Qt::UserRole;    // position in the contact list
inline constexpr int IconIndex = Qt::UserRole + 1; // 0-2 status, 3 unreachable, 4 group
} // namespace contact_tree_roles

// The picture of a node icon (contacts/contact_icons.h).
QIcon ContactTreeIcon(int iconIndex);

// How one node is drawn.
struct ContactNodeLook
{
    QFont font;
    QColor text;
    QColor selectedBackground; // light, so that the dark text stays readable on it
};

struct ContactNodeState
{
    bool ticked = false;
    int icon = 0;
    bool hot = false; // under the mouse
    bool selected = false;
};

// Ticked nodes bold italic, groups bold, unreachable contacts grey, the node under the
// mouse underlined and blue unless it is the selected one. Without the newer desktop
// theme (vistaOrLater false) the selection gets the classic blue-grey background, or the
// highlight-text colour under an unreachable contact; with it, a light tint of the
// palette's highlight.
ContactNodeLook LookOfNode(const QFont &treeFont, const QPalette &palette,
                           const ContactNodeState &state, bool vistaOrLater);

// Draws the nodes of the main window's contact tree and of the settings dialog's tree.
class ContactTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace velmo
