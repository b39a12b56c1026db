/*
 * Runs one conversation window: the read-only history pane with the toolbar beneath it, and the
 * message box, split vertically. The constructor builds the widgets first and the menus after
 * them, because the menus connect to the pane and to TB_SpeedMessages. Keys from the pane and the
 * message box pass through eventFilter to handleWindowKey and handlePaneKey. Sending echoes the
 * text into the pane through MyAddColorLine before handing it to the send service. Most other
 * actions only emit a signal. The first show restores geometry and splitter sizes from a
 * per-partner settings file, and close and destruction write them back.
 */
#include "conversation/uPopup.h"

#include "app/balloon.h"
#include "app/event_log.h"
#include "app/file_dialog.h"
#include "app/line_writer.h"
#include "app/process_values.h"
#include "app/settings_model.h"
#include "contacts/contact_file.h"
#include "contacts/contact_store.h"
#include "contacts/uNetTools.h"
#include "conversation/font_picker.h"
#include "conversation/history_commands.h"
#include "conversation/line_colors.h"
#include "conversation/message_edit.h"
#include "conversation/pane_links.h"
#include "conversation/popup_font.h"
#include "conversation/popup_settings.h"
#include "conversation/rtf_writer.h"
#include "platform/keyboard_layouts.h"
#include "platform/platform.h"
#include "util/date_text.h"
#include "util/layout_conversion.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

// The size used by the constructor's resize and to split the splitter's first layout; with a memo
// height M, the top part gets 273 - M - 3 pixels.
constexpr QSize kInitialSize{484, 273};
constexpr QSize kMinimumSize{300, 150};
constexpr int kSplitterHandle = 3;

// An empty size when there is no primary screen; both reading and writing the window settings get
// it to check the placement.
QSize DesktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

// Messages travel with CR LF between their lines.
QString WithCrLf(const QString &text)
{
    QString result = text;
    return result.replace(u'\n', QStringLiteral("\r\n"));
}

// One paragraph per line, whatever the line breaks of the text.
QString WithLineFeeds(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result.replace(u'\r', u'\n');
}

// The user name, then the current time in brackets and a colon, such as "name [12:34:56]:", in the
// system locale's long time format without zone.
QString OwnMessageHeader()
{
    const QLocale locale = QLocale::system();
    const QString time = locale.toString(QTime::currentTime(), LongTimeFormatWithoutZone(locale));
    return CurrentProcessValues().s_UserName + QStringLiteral(" [") + time + QStringLiteral("]:");
}

// Only URLs that point to local files count; a null MIME object or a drag of web links gives an
// empty list.
QStringList LocalFiles(const QMimeData *mime)
{
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// Empty text is not printable. Surrogate units pass so that a character outside the BMP, which
// comes as two units that are not printable alone, still counts.
bool IsPrintable(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) {
        return ch.isPrint() || ch.isSurrogate();
    });
}

} // namespace

// The history and settings paths are derived from the nick once, here, so a window keeps them for
// its whole life.
TfmVLMPopup::TfmVLMPopup(const QString &nick, PopupServices services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_nick(nick),
      m_userHisFile(HistoryFilePath(CurrentProcessValues().s_LogsDir, nick)),
      m_settingsFile(PopupSettingsFilePath(CurrentProcessValues().s_ConfDir, nick)),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("fmVLMPopup"));
    setWindowTitle(m_nick);
    setAcceptDrops(true);
    createWidgets();
    createPaneMenu();
    createNetNameMenu();
    createSpeedMessagesMenu();

    // A broadcast window takes BroadcastMaxLength (128) characters, every other window the message
    // box's default.
    Memo_Message->setMaxLength(IsBroadcastName(m_nick) ? BroadcastMaxLength
                                                       : MessageEdit::DefaultMaxLength);
    if (m_services.settings) {
        const StoredFont stored = m_services.settings->snapshot()->config.FontDialog_Popup_Font;
        applyFont(FontFromStored(stored), ColorFromStored(stored.color));
    }

    // Single shot of ClearAfterMs (one hour), started by hideEvent and stopped by showEvent or
    // stopClearTimer.
    Timer_Clear = new QTimer(this);
    Timer_Clear->setObjectName(QStringLiteral("Timer_Clear"));
    Timer_Clear->setSingleShot(true);
    Timer_Clear->setInterval(ClearAfterMs);
    connect(Timer_Clear, &QTimer::timeout, this, [this] {
        // The window may have been shown again meanwhile; then its history stays.
        if (isHidden())
            PM_ClearClick();
    });

    resize(kInitialSize);
    setMinimumSize(kMinimumSize);
}

TfmVLMPopup::~TfmVLMPopup()
{
    // Does nothing for a window that was never shown, because saveWindowSettings checks
    // m_settingsRestored.
    saveWindowSettings();
}

bool TfmVLMPopup::IsBroadcastName(const QString &nick)
{
    // The comparison is exact and case-sensitive; any nick ending in '*' counts as a group
    // broadcast.
    return nick.endsWith(u'*') || nick == QStringLiteral("<ВСЯ СЕТЬ>");
}

void TfmVLMPopup::createWidgets()
{
    JvRichEdit_His = new QTextBrowser;
    JvRichEdit_His->setObjectName(QStringLiteral("JvRichEdit_His"));
    // Click focus lets the user select text; the keys that follow reach eventFilter, which
    // forwards typing to the message box.
    JvRichEdit_His->setFocusPolicy(Qt::ClickFocus);
    // Links do not navigate inside the pane; anchorClicked hands them to the desktop instead.
    JvRichEdit_His->setOpenLinks(false);
    JvRichEdit_His->setContextMenuPolicy(Qt::CustomContextMenu);
    JvRichEdit_His->installEventFilter(this);
    connect(JvRichEdit_His, &QTextBrowser::anchorClicked, this,
            [](const QUrl &url) { QDesktopServices::openUrl(LinkToOpen(url)); });

    ToolBar = new QToolBar;
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    // Each button takes a theme icon and falls back to a standard style icon where the theme has
    // none.
    const QStyle *look = style();
    TB_NetName = addToolButton(QStringLiteral("TB_NetName"),
                               QIcon::fromTheme(QStringLiteral("user-identity"),
                                                look->standardIcon(QStyle::SP_FileDialogInfoView)),
                               QStringLiteral("Меню контакта"));
    TB_SpeedMessages =
        addToolButton(QStringLiteral("TB_SpeedMessages"),
                      QIcon::fromTheme(QStringLiteral("mail-message-new"),
                                       look->standardIcon(QStyle::SP_FileDialogContentsView)),
                      QStringLiteral("Быстрые сообщения"));
    TB_Sm = addToolButton(
        QStringLiteral("TB_Sm"),
        QIcon::fromTheme(QStringLiteral("face-smile"),
                         look->standardIcon(QStyle::SP_DialogYesButton)),
        QStringLiteral("Вставить смайлик...\n(Удерживайте клавишу Ctrl, чтобы отправить "
                       "сообщение сразу после вставки смайлика)"));
    TB_Clear = addToolButton(QStringLiteral("TB_Clear"),
                             QIcon::fromTheme(QStringLiteral("edit-clear"),
                                              look->standardIcon(QStyle::SP_DialogResetButton)),
                             QStringLiteral("Очистить окно сообщений   (Ctrl+Alt+C)"));
    connect(TB_NetName, &QToolButton::clicked, this,
            [this] { PopupMenu_NetName->popup(QCursor::pos()); });
    connect(TB_SpeedMessages, &QToolButton::clicked, this,
            [this] { Q_EMIT speedMessagesRequested(QCursor::pos()); });
    connect(TB_Sm, &QToolButton::clicked, this, [this] { Q_EMIT smilesRequested(QCursor::pos()); });
    // After clearing, the focus goes back to the message box, which the button never took.
    connect(TB_Clear, &QToolButton::clicked, this, [this] {
        PM_ClearClick();
        MySetEditFocus();
    });

    // The pane and the toolbar share the splitter's upper part, so the toolbar always sits
    // directly above the message box.
    auto *upper = new QWidget;
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    upperLayout->addWidget(JvRichEdit_His, 1);
    upperLayout->addWidget(ToolBar);

    Memo_Message = new MessageEdit;
    Memo_Message->setObjectName(QStringLiteral("Memo_Message"));
    Memo_Message->setMinimumHeight(PopupWindowSettings::MinMemoHeight);
    Memo_Message->installEventFilter(this);
    connect(Memo_Message, &MessageEdit::sendRequested, this, &TfmVLMPopup::Memo_MessageSend);
    connect(Memo_Message, &MessageEdit::textDropped, this, &TfmVLMPopup::Memo_MessageDragDrop);

    // Children cannot collapse to zero; the stretch factors give all extra height on resize to the
    // upper part, so the message box keeps its height.
    Splitter = new QSplitter(Qt::Vertical);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(kSplitterHandle);
    Splitter->setOpaqueResize(true);
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(upper);
    Splitter->addWidget(Memo_Message);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    const int memoHeight = PopupWindowSettings::DefaultMemoHeight;
    Splitter->setSizes({kInitialSize.height() - memoHeight - kSplitterHandle, memoHeight});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);
}

QToolButton *TfmVLMPopup::addToolButton(const QString &name, const QIcon &icon, const QString &hint)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(icon);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // Toolbar buttons never take the focus from the message box.
    button->setFocusPolicy(Qt::NoFocus);
    ToolBar->addWidget(button);
    return button;
}

void TfmVLMPopup::createPaneMenu()
{
    // Its items are enabled in PopupMenu_JvREPopup on each showing, not here.
    PopupMenu_JvRE = new QMenu(this);
    PopupMenu_JvRE->setObjectName(QStringLiteral("PopupMenu_JvRE"));
    PM_Copy = PopupMenu_JvRE->addAction(QStringLiteral("Копировать"));
    PopupMenu_JvRE->addSeparator();
    PM_Save = PopupMenu_JvRE->addAction(QStringLiteral("Сохранить"));
    PM_FontHistory = PopupMenu_JvRE->addAction(QStringLiteral("Шрифт"));
    PopupMenu_JvRE->addSeparator();
    PM_Clear = PopupMenu_JvRE->addAction(QStringLiteral("Очистить"));
    PopupMenu_JvRE->addSeparator();
    PM_SeeLog = PopupMenu_JvRE->addAction(QStringLiteral("Посмотреть лог"));
    PM_ClearLog = PopupMenu_JvRE->addAction(QStringLiteral("Очистить лог"));

    connect(PM_Copy, &QAction::triggered, JvRichEdit_His, &QTextBrowser::copy);
    connect(PM_Save, &QAction::triggered, this, &TfmVLMPopup::PM_SaveClick);
    connect(PM_FontHistory, &QAction::triggered, this, &TfmVLMPopup::PM_FontHistoryClick);
    connect(PM_Clear, &QAction::triggered, this, &TfmVLMPopup::PM_ClearClick);
    connect(PM_SeeLog, &QAction::triggered, this, [this] { SeeLogFile(m_userHisFile); });
    connect(PM_ClearLog, &QAction::triggered, this, [this] { ClearLogFile(this, m_userHisFile); });
    connect(PopupMenu_JvRE, &QMenu::aboutToShow, this, &TfmVLMPopup::PopupMenu_JvREPopup);
    connect(JvRichEdit_His, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position arrives in viewport coordinates, so it is mapped from the viewport and not
        // from the browser widget.
        PopupMenu_JvRE->popup(JvRichEdit_His->viewport()->mapToGlobal(pos));
    });
}

void TfmVLMPopup::createNetNameMenu()
{
    PopupMenu_NetName = new QMenu(this);
    PopupMenu_NetName->setObjectName(QStringLiteral("PopupMenu_NetName"));
    PM_Ping2 = PopupMenu_NetName->addAction(QStringLiteral("Проверить"));
    PM_Ping2->setShortcut(QKeySequence(Qt::Key_F5));
    PM_Ping2->setShortcutContext(Qt::WidgetShortcut); // F5 is handled with the window's keys
    // Ping, Info and the checks use workerTarget, not the raw nick.
    PM_Ping1 = PopupMenu_NetName->addAction(QStringLiteral("Ping"));
    PM_Info = PopupMenu_NetName->addAction(QStringLiteral("Информация"));
    PopupMenu_NetName->addSeparator();
    PM_SendFile = PopupMenu_NetName->addAction(QStringLiteral("Послать файл..."));
    PopupMenu_NetName->addSeparator();
    PM_ADD_Comp = PopupMenu_NetName->addAction(QStringLiteral("Добавить"));
    PM_DEL_Comp = PopupMenu_NetName->addAction(QStringLiteral("Удалить"));

    connect(PM_Ping2, &QAction::triggered, this, &TfmVLMPopup::PM_Ping2Click);
    connect(PM_Ping1, &QAction::triggered, this, [this] { Q_EMIT pingRequested(workerTarget()); });
    connect(PM_Info, &QAction::triggered, this, [this] { Q_EMIT infoRequested(workerTarget()); });
    connect(PM_SendFile, &QAction::triggered, this, &TfmVLMPopup::PM_SendFileClick);
    connect(PM_ADD_Comp, &QAction::triggered, this, [this] { Q_EMIT addContactRequested(m_nick); });
    connect(PM_DEL_Comp, &QAction::triggered, this,
            [this] { Q_EMIT deleteContactRequested(m_nick); });
    // Visibility and enabled state of every item are decided anew each time the menu opens.
    connect(PopupMenu_NetName, &QMenu::aboutToShow, this, &TfmVLMPopup::PopupMenu_NetNamePopup);
}

void TfmVLMPopup::createSpeedMessagesMenu()
{
    PopupMenu_Mes = new QMenu(this);
    PopupMenu_Mes->setObjectName(QStringLiteral("PopupMenu_Mes"));
    // Add and Delete work on the first line of the message box only.
    QAction *add = PopupMenu_Mes->addAction(QStringLiteral("Добавить"));
    add->setObjectName(QStringLiteral("PM_Add_Message"));
    QAction *remove = PopupMenu_Mes->addAction(QStringLiteral("Удалить"));
    remove->setObjectName(QStringLiteral("PM_Del_Message"));
    PopupMenu_Mes->addSeparator();
    QAction *edit = PopupMenu_Mes->addAction(QStringLiteral("Редактировать список..."));
    edit->setObjectName(QStringLiteral("PM_ListEdit"));
    connect(add, &QAction::triggered, this,
            [this] { Q_EMIT addQuickMessageRequested(Memo_Message->firstLine()); });
    connect(remove, &QAction::triggered, this,
            [this] { Q_EMIT deleteQuickMessageRequested(Memo_Message->firstLine()); });
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT editQuickMessagesRequested(); });

    TB_SpeedMessages->setMenu(PopupMenu_Mes);
    // With this mode a click on the button itself emits speedMessagesRequested and only the arrow
    // opens PopupMenu_Mes.
    TB_SpeedMessages->setPopupMode(QToolButton::MenuButtonPopup);
}

void TfmVLMPopup::MyAddColorLine(const QString &sText, const QColor &LineColor, bool fBold)
{
    QTextCursor cursor(JvRichEdit_His->document());
    cursor.movePosition(QTextCursor::End);
    // The first paragraph goes into the empty block an empty document already has; each later one
    // starts a new block. PM_ClearClick resets the flag.
    if (m_paneHasLines)
        cursor.insertBlock();
    m_paneHasLines = true;
    // Start of this paragraph, kept so the smile service is given only the characters just added.
    const int start = cursor.position();

    QTextCharFormat format;
    format.setForeground(LineColor);
    if (fBold)
        format.setFontWeight(QFont::Bold);
    const QString text = WithLineFeeds(sText);
    qsizetype done = 0;
    // Plain and link pieces alternate; the loop relies on links sorted by start and not
    // overlapping. A link at 4 of length 8 in a 14-character text gives plain 0..3, link 4..11,
    // plain 12..13.
    for (const PaneLink &link : FindPaneLinks(text)) {
        cursor.insertText(text.mid(done, link.start - done), format);
        QTextCharFormat linkFormat = format;
        linkFormat.setAnchor(true);
        // The anchor keeps the fully encoded URL, which anchorClicked gives back on a click.
        linkFormat.setAnchorHref(link.url.toString(QUrl::FullyEncoded));
        linkFormat.setFontUnderline(true);
        cursor.insertText(text.mid(link.start, link.length), linkFormat);
        done = link.start + link.length;
    }
    cursor.insertText(text.mid(done), format);

    // Replacement runs after the whole paragraph is in place, over [start, end of the paragraph).
    if (m_services.replaceSmiles)
        m_services.replaceSmiles(*JvRichEdit_His, start, cursor.position() - start);

    JvRichEdit_His->moveCursor(QTextCursor::End);
    // Scrolled to the bottom so the newest line stays in view.
    JvRichEdit_His->verticalScrollBar()->setValue(JvRichEdit_His->verticalScrollBar()->maximum());
}

void TfmVLMPopup::setMessageText(const QString &text)
{
    Memo_Message->setPlainText(text);
    Memo_Message->moveCaretToEnd();
    MySetEditFocus();
}

void TfmVLMPopup::MySetEditFocus()
{
    // Focusing a hidden or disabled box would do nothing useful, so both are checked.
    if (Memo_Message->isEnabled() && Memo_Message->isVisible())
        Memo_Message->setFocus();
}

void TfmVLMPopup::stopClearTimer()
{
    Timer_Clear->stop();
}

bool TfmVLMPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the pane and the message box; window keys are tried for both, pane
    // handling only for the pane.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleWindowKey(key))
            return true;
        if (watched == JvRichEdit_His)
            return handlePaneKey(key);
    }
    return QWidget::eventFilter(watched, event);
}

void TfmVLMPopup::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the window itself, outside the two filtered children.
    if (!handleWindowKey(event))
        QWidget::keyPressEvent(event);
}

bool TfmVLMPopup::handleWindowKey(QKeyEvent *event)
{
    // The keypad flag is removed so a C typed with Ctrl+Alt still matches whatever the key came
    // from.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // No delete-on-close attribute is set, so closing only hides the window and keeps its
        // history.
        close();
        return true;
    case Qt::Key_F5:
        PM_Ping2Click();
        return true;
    case Qt::Key_F12:
        convertFirstLine();
        return true;
    case Qt::Key_C:
        // The shortcut that TB_Clear's hint names.
        if (modifiers == (Qt::ControlModifier | Qt::AltModifier)) {
            PM_ClearClick();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TfmVLMPopup::handlePaneKey(QKeyEvent *event)
{
    // Typing into the pane goes on in the message box.
    const QString text = event->text();
    // Keys without text, such as arrows and Page Up, stay in the pane for scrolling and selecting.
    if (text.isEmpty() || !Memo_Message->isEnabled())
        return false;
    // Focus moves at once, so the next keys go straight to the message box.
    Memo_Message->setFocus();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->modifiers() & Qt::ControlModifier) {
        Memo_Message->moveCaretToEnd();
        return false; // the pane still copies with Ctrl+C
    }
    // A printable key such as 'a' is appended to the end of the message and consumed; Enter and
    // other control text only move the caret, so nothing is sent from the pane.
    if (!enter && IsPrintable(text))
        Memo_Message->appendAtEnd(text);
    else
        Memo_Message->moveCaretToEnd();
    return true;
}

void TfmVLMPopup::Memo_MessageSend()
{
    // A disabled box means a send is already in progress; a second request is ignored.
    if (!Memo_Message->isEnabled())
        return;
    const QString text = Memo_Message->toPlainText();
    // Whitespace-only text is not sent, only cleared.
    if (text.trimmed().isEmpty()) {
        Memo_Message->clear();
        MySetEditFocus();
        return;
    }
    // Disabled for the duration of the send, so a request arriving while sendMessage runs hits the
    // check above.
    Memo_Message->setEnabled(false);
    MyAddColorLine(OwnMessageHeader(), kLineBlue, true);
    // The pane shows the text with its own line breaks; only the sent copy gets CR LF.
    MyAddColorLine(text, kLineBlue, false);
    if (m_services.sendMessage)
        m_services.sendMessage(m_nick, WithCrLf(text));
    Memo_Message->clear();
    Memo_Message->setEnabled(true);
    MySetEditFocus();
}

void TfmVLMPopup::Memo_MessageDragDrop()
{
    // The pane's selection, not the dropped data, is appended, after a space that separates it
    // from what is already typed.
    const QString selected = JvRichEdit_His->textCursor().selection().toPlainText();
    Memo_Message->appendAtEnd(u' ' + selected);
    Memo_Message->setFocus();
}

void TfmVLMPopup::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry local files are accepted by the window; other drags are refused.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfmVLMPopup::dropEvent(QDropEvent *event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    dropFiles(paths);
}

void TfmVLMPopup::dropFiles(const QStringList &paths)
{
    // The list is replaced on each drop, and Files_List shows it to whoever handles
    // sendFilesRequested.
    m_filesList.clear();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Folders and paths that no longer exist are dropped from the list.
        if (info.isFile())
            m_filesList.append(info.absoluteFilePath());
    }
    if (m_filesList.isEmpty()) {
        ShowBalloon(ApplicationTitle(), QStringLiteral("Нет файлов для передачи."),
                    BalloonFlags::Warning);
        return;
    }
    Q_EMIT sendFilesRequested(m_filesList);
}

void TfmVLMPopup::showEvent(QShowEvent *event)
{
    // Restored only on the first show, so later shows keep the size and place the user gave the
    // window in this run.
    if (!m_settingsRestored) {
        m_settingsRestored = true;
        restoreWindowSettings();
    }
    setWindowTitle(m_nick);
    // The icon is only replaced when the partner is a contact and the service gives a non-null
    // picture.
    if (m_services.contactIcon && isContact()) {
        const QIcon icon = m_services.contactIcon(m_nick);
        if (!icon.isNull())
            setWindowIcon(icon);
    }
    // Shown again, the window keeps its history.
    Timer_Clear->stop();
    JvRichEdit_His->moveCursor(QTextCursor::End);
    QWidget::showEvent(event);
    MySetEditFocus();
}

void TfmVLMPopup::hideEvent(QHideEvent *event)
{
    // A minimised window is hidden by the system, not closed.
    if (!event->spontaneous())
        Timer_Clear->start();
    QWidget::hideEvent(event);
}

void TfmVLMPopup::closeEvent(QCloseEvent *event)
{
    saveWindowSettings();
    QWidget::closeEvent(event);
}

void TfmVLMPopup::PopupMenu_JvREPopup()
{
    // Copy needs a selection; both log items need an existing history file.
    PM_Copy->setEnabled(JvRichEdit_His->textCursor().hasSelection());
    const bool logExists = !m_userHisFile.isEmpty() && QFileInfo::exists(m_userHisFile);
    PM_SeeLog->setEnabled(logExists);
    PM_ClearLog->setEnabled(logExists);
}

void TfmVLMPopup::PopupMenu_NetNamePopup()
{
    // For names with ';', '[' or ']' every item, separators included, is hidden, then only Send
    // File is shown again below.
    const bool special = m_nick.contains(u';') || m_nick.contains(u'[') || m_nick.contains(u']');
    if (special) {
        for (QAction *action : PopupMenu_NetName->actions())
            action->setVisible(false);
    } else {
        const bool group = IsTextGroup(m_nick);
        PM_Ping1->setVisible(!group);
        PM_Ping2->setVisible(!group);
        PM_Info->setVisible(!group);
        const bool contact = isContact();
        const bool address = IsIP(m_nick.trimmed());
        const bool sharedList =
            m_services.settings &&
            m_services.settings->snapshot()->config.CheckBox_General_List_Checked;
        // Add is offered only for a name that is neither a contact nor an IP address, and Delete
        // only for a contact, both only while the shared list is off.
        PM_ADD_Comp->setVisible(!contact && !address && !sharedList);
        PM_DEL_Comp->setVisible(contact && !address && !sharedList);
    }
    PM_SendFile->setVisible(true);
    const bool checksRunning = m_services.checksRunning && m_services.checksRunning();
    // While a background check runs the items stay visible but cannot be chosen.
    PM_ADD_Comp->setEnabled(!checksRunning);
    PM_DEL_Comp->setEnabled(!checksRunning);
}

void TfmVLMPopup::PM_ClearClick()
{
    JvRichEdit_His->clear();
    // Without the reset the next line would begin with an empty paragraph.
    m_paneHasLines = false;
}

void TfmVLMPopup::PM_SaveClick()
{
    FileDialog::Request request;
    request.kind = FileDialog::Request::Kind::Save;
    request.proposedName = QStringLiteral("История сообщений VLM");
    request.filter = QStringLiteral("Текст в формате RTF (*.rtf)");
    request.defaultSuffix = QStringLiteral("rtf");
    const QStringList chosen = FileDialog::ask(this, request);
    if (chosen.isEmpty())
        return;
    const QString &fileName = chosen.constFirst();
    const QFont font = JvRichEdit_His->font();
    // pointSize is -1 for a font sized in pixels; the stored font's default size is used then.
    const int points = font.pointSize() > 0 ? font.pointSize() : StoredFont().size;
    // QSaveFile writes elsewhere and replaces the target only on commit, so a failed write leaves
    // an existing file as it was; failure is only logged.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(DocumentToRtf(*JvRichEdit_His->document(), font.family(), points)) < 0 ||
        !file.commit()) {
        ProcessEventLog().Write(EventKind::Error, QStringLiteral("Cannot create file \"") +
                                                      fileName + QStringLiteral("\". ") +
                                                      file.errorString());
    }
}

void TfmVLMPopup::PM_FontHistoryClick()
{
    const StoredFont previous = m_services.settings
                                    ? m_services.settings->snapshot()->config.FontDialog_Popup_Font
                                    : StoredFont();
    // Without settings the pane's current font is offered and the default stored font is the base.
    const QFont initial = m_services.settings ? FontFromStored(previous) : JvRichEdit_His->font();
    const auto chosen = FontPicker::ask(this, initial);
    if (!chosen)
        return;
    // The previous record is the base, and the colour applied comes from the result, since the
    // font picker returns only a font.
    const StoredFont stored = StoredFromFont(*chosen, previous);
    applyFont(*chosen, ColorFromStored(stored.color));
    if (m_services.storePopupFont)
        m_services.storePopupFont(stored);
}

void TfmVLMPopup::PM_Ping2Click()
{
    // -1 when there is no contact store or the nick is not in it; checkRequested then checks the
    // name.
    const int index = m_services.contacts ? m_services.contacts->MyGetIndex(m_nick) : -1;
    Q_EMIT checkRequested(m_nick, index);
}

void TfmVLMPopup::PM_SendFileClick()
{
    FileDialog::Request request;
    request.kind = FileDialog::Request::Kind::OpenMany;
    request.filter = QStringLiteral("Все файлы (*)");
    const QStringList chosen = FileDialog::ask(this, request);
    if (chosen.isEmpty())
        return;
    // Replaced, as with a drop.
    m_filesList = chosen;
    Q_EMIT sendFilesRequested(m_filesList);
}

void TfmVLMPopup::convertFirstLine()
{
    KeyboardLayouts *layouts = Platform::current().keyboardLayouts;
    // Without a layout service English is assumed and no layout is switched.
    const KeyboardLayout active = layouts ? layouts->active() : KeyboardLayout::English;
    const LayoutConversion conversion = ConvertWrongLayout(Memo_Message->firstLine(), active);
    // Only the first line is converted; the rest of the message stays as typed.
    Memo_Message->replaceFirstLine(conversion.text);
    if (layouts)
        layouts->activate(conversion.switchTo);
}

void TfmVLMPopup::applyFont(const QFont &font, const QColor &color)
{
    JvRichEdit_His->setFont(font);
    Memo_Message->setFont(font);
    // The colour applies to the message box text only; an invalid colour keeps its palette. The
    // pane keeps the colours of its lines.
    if (color.isValid()) {
        QPalette palette = Memo_Message->palette();
        palette.setColor(QPalette::Text, color);
        Memo_Message->setPalette(palette);
    }
}

bool TfmVLMPopup::isContact() const
{
    return m_services.contacts && m_services.contacts->MyGetIndex(m_nick) >= 0;
}

QString TfmVLMPopup::workerTarget() const
{
    // A contact name is used exactly as stored; any other name loses its surrounding spaces.
    return isContact() ? m_nick : m_nick.trimmed();
}

void TfmVLMPopup::restoreWindowSettings()
{
    // A missing or unreadable file leaves the constructor's size and splitter sizes.
    if (m_settingsFile.isEmpty())
        return;
    IniFile ini;
    if (!ini.load(m_settingsFile))
        return;
    PopupWindowSettings settings;
    settings.read(ini, DesktopSize());
    if (settings.hasPlacement) {
        move(settings.placement.normalGeometry.topLeft());
        resize(settings.placement.normalGeometry.size().expandedTo(minimumSize()));
    }
    // Activating the layout now gives the splitter its height for the new size before the split is
    // computed.
    layout()->activate();
    const int available = Splitter->height() - Splitter->handleWidth();
    const int memoHeight =
        qMax(int(PopupWindowSettings::MinMemoHeight), qMin(settings.memoHeight, available));
    Splitter->setSizes({available - memoHeight, memoHeight});
}

void TfmVLMPopup::saveWindowSettings() const
{
    // A window that was never shown has nothing of its own to keep, and must not replace
    // what an earlier run stored.
    if (m_settingsFile.isEmpty() || !m_settingsRestored)
        return;
    IniFile ini;
    // The existing file is loaded first, so keys outside these settings survive the save.
    ini.load(m_settingsFile);
    PopupWindowSettings settings;
    // The stored placement is read first so that fields other than geometry and pixel density keep
    // their values.
    settings.placement.read(ini, PopupWindowSettings::Section, DesktopSize());
    // The same point is given to move on restore, so a window reopens where it stood.
    settings.placement.normalGeometry = QRect(pos(), size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        settings.placement.pixelsPerInch = qRound(screen->logicalDotsPerInch());
    // The height is kept at no less than the minimum, matching the clamp on restore.
    settings.memoHeight = qMax(int(PopupWindowSettings::MinMemoHeight), Memo_Message->height());
    settings.write(ini, DesktopSize());
    ini.save(m_settingsFile);
}

} // namespace velmo
