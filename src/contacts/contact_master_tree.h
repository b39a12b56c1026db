#pragma once

#include <QList>
#include <QString>

namespace velmo {

// One node of the contact list: its depth below the root level and its raw text
// (a group "[NAME]" or a contact line "netname;nick;ip;flag").
struct ContactEntry
{
    int depth = 0;
    QString text;

    friend bool operator==(const ContactEntry &, const ContactEntry &) = default;
};

} // namespace velmo

// Lets lists of entries grow and shift by moving bytes rather than entry by entry.
Q_DECLARE_TYPEINFO(velmo::ContactEntry, Q_RELOCATABLE_TYPE);

namespace velmo {

// The master copy of the contact list: the nodes in pre-order, so that a node's position
// is its entry index. A subtree is the node plus the run of deeper nodes after it, which
// makes deleting and moving a node with its children a cut of one contiguous range.
class ContactMasterTree
{
public:
    // Entry indexes travel as 16-bit signed values through the program.
    static constexpr int kMaxEntries = 32767;

    ContactMasterTree() = default;
    // The entries must already have a tree's shape: the first at depth 0, every other at
    // most one level deeper than the one before it (the file reader guarantees this).
    explicit ContactMasterTree(QList<ContactEntry> entries);

    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const ContactEntry &at(int index) const { return m_entries.at(index); }
    const QList<ContactEntry> &entries() const { return m_entries; }

    // One past the last descendant of the node.
    int subtreeEnd(int index) const;
    bool hasChildren(int index) const;

    // Each adder returns the entry index of the new node.
    int appendRoot(const QString &text);
    int appendChild(int parent, const QString &text);
    int appendSibling(int sibling, const QString &text);
    void setText(int index, const QString &text);
    void removeWithChildren(int index);
    // Moves the node with its children in front of target, at target's depth; or makes it
    // the group's last child. Both return the moved node's new index, or -1 when the target
    // lies inside the moved subtree.
    int moveBefore(int index, int target);
    int moveToGroupEnd(int index, int group);

    friend bool operator==(const ContactMasterTree &, const ContactMasterTree &) = default;

private:
    int insertSubtree(int position, int depth, QList<ContactEntry> subtree);
    QList<ContactEntry> takeSubtree(int index);

    QList<ContactEntry> m_entries;
};

} // namespace velmo
