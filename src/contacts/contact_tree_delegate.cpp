/*
 * Chooses the font, text colour and selection background of each contact node from its mark, icon
 * index, hover and selection, and hands them to the view through initStyleOption. LookOfNode
 * depends only on its arguments; the delegate fills its state from the check state, the IconIndex
 * role and the style flags, then writes the result into the option's font and its Active and
 * Inactive palettes. ContactTreeIcon maps an icon index to a bundled resource.
 */
#include "contacts/contact_tree_delegate.h"

#include "app/process_values.h"

#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace velmo {

namespace {

// Text colour of a hovered node that is not selected.
const QColor kHotText(0, 0, 255);
const QColor kClassicSelection(182, 189, 210);
constexpr int kTintPercent = 35; // share of the highlight in the light selection tint

// Mixes each channel as 35% colour and 65% base: a channel 0 over a base 255 gives (0*35 +
// 255*65)/100 = 165 in integer division.
QColor Tint(const QColor &colour, const QColor &base)
{
    const auto mix = [](int c, int b) {
        return (c * kTintPercent + b * (100 - kTintPercent)) / 100;
    };
    return QColor(mix(colour.red(), base.red()), mix(colour.green(), base.green()),
                  mix(colour.blue(), base.blue()));
}

} // namespace

QIcon ContactTreeIcon(int iconIndex)
{
    static const char *const kFiles[] = {
        ":/icons/status-online.svg",      ":/icons/status-away.svg", ":/icons/status-busy.svg",
        ":/icons/status-unreachable.svg", ":/icons/group.svg",
    };
    // The index is clamped to 0..kIconGroup before indexing the table.
    return QIcon(QString::fromLatin1(kFiles[std::clamp(iconIndex, 0, kIconGroup)]));
}

ContactNodeLook LookOfNode(const QFont &treeFont, const QPalette &palette,
                           const ContactNodeState &state, bool vistaOrLater)
{
    ContactNodeLook look;
    look.font = treeFont;
    // A mark outranks the group style: a ticked group is bold italic.
    if (state.ticked) {
        look.font.setBold(true);
        look.font.setItalic(true);
    } else if (state.icon == kIconGroup) {
        look.font.setBold(true);
    }

    look.text = state.icon == kIconUnreachable ? palette.color(QPalette::Disabled, QPalette::Text)
                                               : QColor(Qt::black);
    if (state.hot) {
        look.font.setUnderline(true);
        // A hovered node is always underlined, but turns blue only when not selected.
        if (!state.selected)
            look.text = kHotText;
    }

    // The light tint is used when the process values report Vista or later; otherwise unreachable
    // nodes use the HighlightedText colour and all others the fixed classic colour.
    if (vistaOrLater)
        look.selectedBackground = Tint(palette.color(QPalette::Active, QPalette::Highlight),
                                       palette.color(QPalette::Active, QPalette::Base));
    else if (state.icon == kIconUnreachable)
        look.selectedBackground = palette.color(QPalette::Active, QPalette::HighlightedText);
    else
        look.selectedBackground = kClassicSelection;
    return look;
}

void ContactTreeDelegate::initStyleOption(QStyleOptionViewItem *option,
                                          const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    ContactNodeState state;
    state.ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    state.icon = index.data(contact_tree_roles::IconIndex).toInt();
    state.hot = option->state.testFlag(QStyle::State_MouseOver);
    state.selected = option->state.testFlag(QStyle::State_Selected);

    const ContactNodeLook look =
        LookOfNode(option->font, option->palette, state, CurrentProcessValues().IsVistaOrLater);
    option->font = look.font;
    // Metrics follow the changed font so that size hints match bold or italic text.
    option->fontMetrics = QFontMetrics(look.font);
    // Both groups are set so the look stays when the window loses focus; HighlightedText takes the
    // same colour so selected text keeps it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        option->palette.setColor(group, QPalette::Text, look.text);
        option->palette.setColor(group, QPalette::HighlightedText, look.text);
        option->palette.setColor(group, QPalette::Highlight, look.selectedBackground);
    }
}

} // namespace velmo
