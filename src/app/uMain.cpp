/*
 * Builds the main window's widgets and tray menu and sends their clicks out as signals, handling
 * only the window itself. The tray icon's click and the menu's Restore item both lead to
 * PM_RestoreClick. It either brings up the newest waiting conversation window from TL_PopupForms
 * or toggles this window by the shared MainShown flag. AddFormToList feeds that list and starts
 * the blink. Hiding, closing, Escape and losing activation all clear the flag, and every move or
 * resize snaps the frame to the primary screen's work area.
 */
#include "app/uMain.h"

#include "app/process_values.h"
#include "app/tray_icon.h"
#include "app/window_snap.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmo {

namespace {

// These are passed to resize and setMinimumSize, which measure the widget without its window
// frame.
constexpr QSize kInitialClientSize(284, 462);
constexpr QSize kMinimumClientSize(252, 252);

// Indexed by status code 0..2, the same codes TrayIcon::statusIcon takes.
const char *const kStatusCaptions[] = {"В сети", "Отсутствую", "Не беспокоить"};

} // namespace

TVLMForm::TVLMForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_tray(new TrayIcon(this))
{
    setObjectName(QStringLiteral("VLMForm"));
    setWindowTitle(ApplicationTitle());
    setWindowIcon(QIcon(QStringLiteral(":/icons/velmo.svg")));
    // createWidgets must run first, because createTrayMenu copies PopupMenu_Status's actions into
    // the tray menu.
    createWidgets();
    createTrayMenu();
    resize(kInitialClientSize);
    setMinimumSize(kMinimumClientSize);
    connect(m_tray, &TrayIcon::clicked, this, &TVLMForm::PM_RestoreClick);
}

TVLMForm::~TVLMForm() = default;

QToolButton *TVLMForm::addToolButton(const QString &name, const QIcon &icon, const QString &hint)
{
    // Requires Panel_Buttons to have its layout already; createWidgets sets it before the first
    // call.
    auto *button = new QToolButton(Panel_Buttons);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(hint);
    // Clicking a button leaves keyboard focus where it was, such as in the address box.
    button->setFocusPolicy(Qt::NoFocus);
    Panel_Buttons->layout()->addWidget(button);
    return button;
}

void TVLMForm::createWidgets()
{
    TreeView_Users = new QTreeWidget(this);
    TreeView_Users->setObjectName(QStringLiteral("TreeView_Users"));
    TreeView_Users->setHeaderHidden(true);
    TreeView_Users->setRootIsDecorated(true);

    Panel_Buttons = new QFrame(this);
    Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
    Panel_Buttons->setFrameShape(QFrame::StyledPanel);
    Panel_Buttons->setFrameShadow(QFrame::Raised);
    auto *buttons = new QVBoxLayout(Panel_Buttons);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(2);
    SpeedButton_Config = addToolButton(QStringLiteral("SpeedButton_Config"),
                                       QIcon(QStringLiteral(":/icons/settings.svg")),
                                       QStringLiteral("Параметры..."));
    SpeedButton_About =
        addToolButton(QStringLiteral("SpeedButton_About"),
                      QIcon(QStringLiteral(":/icons/help.svg")), QStringLiteral("Справка..."));
    SpeedButton_Ping =
        addToolButton(QStringLiteral("SpeedButton_Ping"), QIcon(QStringLiteral(":/icons/ping.svg")),
                      QStringLiteral("Обновить доступность пользователей"));
    SpeedButton_Status = addToolButton(QStringLiteral("SpeedButton_Status"),
                                       TrayIcon::statusIcon(0), QStringLiteral("Сменить статус"));
    buttons->addStretch();

    RxLabel_Comp = new QLabel(QStringLiteral("Сетевое имя"), this);
    RxLabel_Comp->setObjectName(QStringLiteral("RxLabel_Comp"));
    ComboBox_Comp = new QComboBox(this);
    ComboBox_Comp->setObjectName(QStringLiteral("ComboBox_Comp"));
    ComboBox_Comp->setEditable(true);
    // Pressing Enter does not add typed text as a new item.
    ComboBox_Comp->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_Comp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SpeedButton_MLM = new QToolButton(this);
    SpeedButton_MLM->setObjectName(QStringLiteral("SpeedButton_MLM"));
    SpeedButton_MLM->setIcon(QIcon(QStringLiteral(":/icons/write-message.svg")));
    SpeedButton_MLM->setIconSize(QSize(20, 20));
    SpeedButton_MLM->setAutoRaise(true);
    SpeedButton_MLM->setToolTip(QStringLiteral("Написать сообщение..."));
    connect(SpeedButton_MLM, &QToolButton::clicked, this, &TVLMForm::writeMessageRequested);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 4);
    bottomLayout->setSpacing(2);
    bottomLayout->addWidget(RxLabel_Comp);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(ComboBox_Comp);
    addressRow->addWidget(SpeedButton_MLM);
    bottomLayout->addLayout(addressRow);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    top->addWidget(TreeView_Users, 1);
    top->addWidget(Panel_Buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addLayout(top, 1);
    layout->addWidget(bottom);

    PopupMenu_Help = new QMenu(this);
    PopupMenu_Help->setObjectName(QStringLiteral("PopupMenu_Help"));
    QAction *help = PopupMenu_Help->addAction(QStringLiteral("Справка"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    PopupMenu_Help->addSeparator();
    connect(PopupMenu_Help->addAction(QStringLiteral("О программе...")), &QAction::triggered, this,
            &TVLMForm::aboutRequested);
    connect(SpeedButton_About, &QToolButton::clicked, this,
            [this] { PopupMenu_Help->popup(QCursor::pos()); });
    connect(SpeedButton_Config, &QToolButton::clicked, this, &TVLMForm::configRequested);

    PopupMenu_Status = new QMenu(this);
    PopupMenu_Status->setObjectName(QStringLiteral("PopupMenu_Status"));
    // A QActionGroup is exclusive by default, so checking one status unchecks the others; code 0
    // starts checked.
    auto *statusGroup = new QActionGroup(this);
    for (int code = 0; code < 3; ++code) {
        QAction *item = PopupMenu_Status->addAction(TrayIcon::statusIcon(code),
                                                    QString::fromUtf8(kStatusCaptions[code]));
        item->setObjectName(QStringLiteral("PM_Status%1").arg(code));
        item->setCheckable(true);
        item->setChecked(code == 0);
        statusGroup->addAction(item);
        // The choice is only emitted; nothing here calls setOwnStatus or changes the tray image.
        connect(item, &QAction::triggered, this, [this, code] { Q_EMIT statusChosen(code); });
    }
    connect(SpeedButton_Status, &QToolButton::clicked, this,
            [this] { PopupMenu_Status->popup(QCursor::pos()); });
}

void TVLMForm::createTrayMenu()
{
    PopupMenu_Tray = new QMenu(this);
    PopupMenu_Tray->setObjectName(QStringLiteral("PopupMenu_Tray"));

    QAction *about = PopupMenu_Tray->addAction(QStringLiteral("О программе..."));
    about->setObjectName(QStringLiteral("PM_About"));
    connect(about, &QAction::triggered, this, &TVLMForm::aboutRequested);

    PM_Restore = PopupMenu_Tray->addAction(QStringLiteral("Восстановить"));
    PM_Restore->setObjectName(QStringLiteral("PM_Restore"));
    QFont bold = PM_Restore->font();
    bold.setBold(true);
    PM_Restore->setFont(bold);
    PopupMenu_Tray->setDefaultAction(PM_Restore);
    connect(PM_Restore, &QAction::triggered, this, &TVLMForm::PM_RestoreClick);

    PopupMenu_Tray->addSeparator()->setObjectName(QStringLiteral("PM_Sep1"));

    PM_IP = PopupMenu_Tray->addAction(QStringLiteral("Отправлять по IP"));
    PM_IP->setObjectName(QStringLiteral("PM_IP"));
    PM_IP->setCheckable(true);
    connect(PM_IP, &QAction::triggered, this, &TVLMForm::sendByIpToggled);

    // Kept so that setSendByIpItemVisible can hide it together with PM_IP and leave no doubled
    // separator.
    PM_Sep3 = PopupMenu_Tray->addSeparator();
    PM_Sep3->setObjectName(QStringLiteral("PM_Sep3"));

    // The tray's status items are the status menu's own actions, so both stay in step.
    QMenu *status = PopupMenu_Tray->addMenu(QStringLiteral("Статус"));
    status->menuAction()->setObjectName(QStringLiteral("PM_SetStatus"));
    status->addActions(PopupMenu_Status->actions());

    PopupMenu_Tray->addSeparator()->setObjectName(QStringLiteral("PM_Sep4"));

    PM_Exit = PopupMenu_Tray->addAction(QStringLiteral("Выход"));
    PM_Exit->setObjectName(QStringLiteral("PM_Exit"));
    connect(PM_Exit, &QAction::triggered, this, &TVLMForm::exitRequested);

    // The check mark is refreshed from the provider each time the menu opens; without a provider
    // it keeps whatever state clicks left it in.
    connect(PopupMenu_Tray, &QMenu::aboutToShow, this, [this] {
        if (m_sendByIp)
            PM_IP->setChecked(m_sendByIp());
    });
    m_tray->setContextMenu(PopupMenu_Tray);
}

void TVLMForm::setSendByIpItemVisible(bool visible)
{
    PM_IP->setVisible(visible);
    PM_Sep3->setVisible(visible);
}

void TVLMForm::PM_RestoreClick()
{
    if (m_tray->isBlinking()) {
        // If nothing comes back, or the window has already been destroyed (the QPointer is null),
        // nothing is shown, but the entry is still dropped.
        if (const auto newest = TL_PopupForms.takeLast(); newest && newest->window) {
            newest->window->show();
            newest->window->raise();
            newest->window->activateWindow();
        }
        // The blink goes on, naming the next newest entry's nick, while any entry is left;
        // otherwise the icon goes steady.
        const auto next = TL_PopupForms.last();
        m_tray->R_CycleIcons(next.has_value(), next ? next->nick : QString());
        return;
    }
    // When not blinking, this toggles the window. Because deactivation clears MainShown, a click
    // while the window sits behind others brings it forward instead of hiding it.
    if (MainShown())
        hideMainWindow();
    else
        showMainWindow();
}

void TVLMForm::showMainWindow()
{
    show();
    raise();
    activateWindow();
    SetMainShown(true);
}

void TVLMForm::AddFormToList(QWidget *window, const QString &nick)
{
    const WaitingWindow entry{window, nick};
    // Entries compare by window only, so announcing the same window again adds nothing, and the
    // tooltip keeps the nick of whichever entry is newest.
    if (!TL_PopupForms.contains(entry))
        TL_PopupForms.append(entry);
    const auto newest = TL_PopupForms.last();
    m_tray->R_CycleIcons(true, newest->nick);
}

void TVLMForm::hideMainWindow()
{
    hide();
    SetMainShown(false);
}

void TVLMForm::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the program lives on in the tray.
    event->ignore();
    hideMainWindow();
}

void TVLMForm::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape hides the window; Shift+Escape and all other keys go to QWidget's
    // handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hideMainWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVLMForm::changeEvent(QEvent *event)
{
    // Losing activation counts as not shown for PM_RestoreClick's toggle.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        SetMainShown(false);
    QWidget::changeEvent(event);
}

void TVLMForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Every move and every resize is checked, so dragging the window near an edge pulls it onto
    // that edge.
    snapToWorkArea();
}

void TVLMForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    snapToWorkArea();
}

void TVLMForm::snapToWorkArea()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    // The flag stops the move below from snapping again if it delivers a move event at once. A
    // hidden window is left alone, such as during the constructor's resize.
    if (m_snapping || !primary || !isVisible())
        return;
    // The frame, title bar included, is what snaps; the size never changes, so only the top-left
    // corner is compared. Example: with a work area of 0,0 1920x1040, a frame at x 15 moves to x
    // 0.
    const QRect frame = frameGeometry();
    const QRect snapped = SnapToWorkArea(frame, primary->availableGeometry());
    if (snapped.topLeft() != frame.topLeft()) {
        m_snapping = true;
        move(snapped.topLeft());
        m_snapping = false;
    }
}

} // namespace velmo
