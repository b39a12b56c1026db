/*
 * Keeps the contact list as a flat pre-order list of depth-tagged nodes and edits it by index
 * arithmetic on contiguous ranges. Every insert, removal and move first calls subtreeEnd to find
 * where a node's descendants stop. A move is a takeSubtree followed by an insertSubtree that
 * shifts depths to the new level, and every stored text passes through SingleLine.
 */
#include "contacts/contact_master_tree.h"

#include <utility>

namespace velmo {

namespace {

// A node is one line of the contact file: a line break inside its text would split it in
// two on the next load.
QString SingleLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

ContactMasterTree::ContactMasterTree(QList<ContactEntry> entries) : m_entries(std::move(entries)) {}

int ContactMasterTree::subtreeEnd(int index) const
{
    const int depth = m_entries.at(index).depth;
    int end = index + 1;
    // Descendants are exactly the following entries deeper than the node, and the first at its
    // depth or shallower ends the range: depths [0,1,2,1,0] from index 0 give 4.
    while (end < size() && m_entries.at(end).depth > depth)
        ++end;
    return end;
}

bool ContactMasterTree::hasChildren(int index) const
{
    return subtreeEnd(index) > index + 1;
}

int ContactMasterTree::appendRoot(const QString &text)
{
    m_entries.append({0, SingleLine(text)});
    return size() - 1;
}

int ContactMasterTree::appendChild(int parent, const QString &text)
{
    const int position = subtreeEnd(parent);
    m_entries.insert(position, {m_entries.at(parent).depth + 1, SingleLine(text)});
    return position;
}

int ContactMasterTree::appendSibling(int sibling, const QString &text)
{
    const int depth = m_entries.at(sibling).depth;
    int position = subtreeEnd(sibling);
    // Skips each later sibling with its subtree, so the new node becomes the parent's last child:
    // depths [0,1,2,1,0] with sibling 1 go to 3, then 4, where depth 0 stops the walk.
    while (position < size() && m_entries.at(position).depth >= depth)
        position = subtreeEnd(position);
    m_entries.insert(position, {depth, SingleLine(text)});
    return position;
}

void ContactMasterTree::setText(int index, const QString &text)
{
    m_entries[index].text = SingleLine(text);
}

void ContactMasterTree::removeWithChildren(int index)
{
    m_entries.remove(index, subtreeEnd(index) - index);
}

QList<ContactEntry> ContactMasterTree::takeSubtree(int index)
{
    const int end = subtreeEnd(index);
    QList<ContactEntry> subtree = m_entries.mid(index, end - index);
    m_entries.remove(index, end - index);
    return subtree;
}

int ContactMasterTree::insertSubtree(int position, int depth, QList<ContactEntry> subtree)
{
    // The subtree must not be empty; its root lands at depth and every descendant shifts by the
    // same amount, keeping their relative levels.
    const int shift = depth - subtree.first().depth;
    for (ContactEntry &entry : subtree)
        entry.depth += shift;
    m_entries.insert(position, subtree.size(), ContactEntry{});
    std::move(subtree.begin(), subtree.end(), m_entries.begin() + position);
    return position;
}

int ContactMasterTree::moveBefore(int index, int target)
{
    const int end = subtreeEnd(index);
    if (target >= index && target < end)
        return -1;
    const int depth = m_entries.at(target).depth;
    // The target's depth is read before the cut; a target after the subtree moves up by the
    // subtree's size: index 1 with end 3 and target 5 gives position 3.
    const int position = target > index ? target - (end - index) : target;
    return insertSubtree(position, depth, takeSubtree(index));
}

int ContactMasterTree::moveToGroupEnd(int index, int group)
{
    const int end = subtreeEnd(index);
    if (group >= index && group < end)
        return -1;
    const int depth = m_entries.at(group).depth + 1;
    QList<ContactEntry> subtree = takeSubtree(index);
    // The group's index is corrected the same way before its subtree end is looked up again in the
    // shortened list.
    const int groupNow = group > index ? group - int(subtree.size()) : group;
    return insertSubtree(subtreeEnd(groupNow), depth, std::move(subtree));
}

} // namespace velmo
