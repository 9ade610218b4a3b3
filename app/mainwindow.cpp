#include "mainwindow.h"

#include "keyinput.h"
#include "qxtglobalshortcut.h"
#include "skilltable.h"

#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>


namespace {

// The title strip by which the frameless window is dragged, ends included.
// One column and one row larger than the title button.
bool inTitleStrip(int x, int y)
{
    return x >= 7 && x <= 392 && y >= 7 && y <= 37;
}

const Skill &skill(char letter)
{
    return *findSkill(letter);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), buildType(0), dragOrigin(0, 0), started(0)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setGeometry(400, 10, 400, 660);
    setWindowOpacity(0.9);

    // Cut the outline to a rounded rectangle; the roundness is in per cent of
    // the size (14 x 23.1 px corner radii here), not in pixels.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 7, 7, Qt::RelativeSize);
    setMask(QRegion(outline.toFillPolygon(QTransform()).toPolygon(), Qt::OddEvenFill));

    auto *title = new QPushButton(QStringLiteral("Velk改键器version:1.0"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(7, 7, 385, 30);
    // Presses on the title text must reach the window, which drags itself.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setGeometry(363, 7, 30, 30);

    auto *hide = new QPushButton(this);
    hide->setObjectName(QStringLiteral("hide"));
    hide->setGeometry(333, 7, 30, 30);

    connect(hide, SIGNAL(clicked()), this, SLOT(showMinimized()));
    connect(closeButton, SIGNAL(clicked()), this, SLOT(close()));

    auto *hint = new QLabel(QStringLiteral("按下ctrl+技能切换技能"), this);
    hint->setGeometry(20, 70, 300, 30);
    auto *extraCaption = new QLabel(QStringLiteral("额外按键"), this);
    extraCaption->setGeometry(250, 40, 80, 20);
    auto *buildCaption = new QLabel(QStringLiteral("选择Velk类型"), this);
    buildCaption->setGeometry(20, 40, 100, 20);

    auto *buildSelector = new QComboBox(this);
    buildSelector->addItem(QStringLiteral("冰雷Velk"));
    buildSelector->addItem(QStringLiteral("火Velk"));
    buildSelector->addItem(QStringLiteral("默认"));
    buildSelector->setGeometry(120, 40, 80, 20);
    // Connected only now: the first addItem signalled index 0 before the
    // labels that getChooseType rewrites existed.
    connect(buildSelector, SIGNAL(currentIndexChanged(int)), this, SLOT(getChooseType(int)));

    for (const char *letter = rowOrder; *letter; ++letter) {
        const Skill &s = skill(*letter);
        createSkillRow(QString::fromUtf8(s.name), QString::fromLatin1(s.iconFile), 20, s.rowY);
    }
    QLabel **const labelMembers[SkillCount] = {
        &extraKeyLabelY, &extraKeyLabelZ, &extraKeyLabelC, &extraKeyLabelD, &extraKeyLabelT,
        &extraKeyLabelV, &extraKeyLabelF, &extraKeyLabelG, &extraKeyLabelX, &extraKeyLabelB};
    for (std::size_t i = 0; i < SkillCount; ++i) {
        const Skill &s = skill(extraLabelOrder[i]);
        *labelMembers[i] = createExtraKeyLabel(s.rowY, QString::fromUtf8(s.initialLabel));
    }

    startButton = new QPushButton(QStringLiteral("开始改键"), this);
    startButton->setObjectName(QStringLiteral("normalButton"));
    startButton->setGeometry(150, 600, 80, 20);
    connect(startButton, SIGNAL(clicked()), this, SLOT(startEvent()));
}

MainWindow::~MainWindow() = default;

void MainWindow::createSkillRow(const QString &name, const QString &iconFile, int x, int y)
{
    const QIcon icon(QStringLiteral(":/") + iconFile);
    auto *button = new QPushButton(this);
    button->setIcon(icon);
    button->setIconSize(QSize(30, 30));
    button->setGeometry(x, y, 30, 30);

    auto *label = new QLabel(name, this);
    label->setGeometry(x + 50, y + 5, 80, 20);
}

QLabel *MainWindow::createExtraKeyLabel(int y, const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setGeometry(250, y, 120, 30);
    label->setFont(QFont(QStringLiteral("Microsoft YaHei"), 18, QFont::Bold, false));
    return label;
}

void MainWindow::getChooseType(int index)
{
    buildType = index;
    QLabel *const labels[SkillCount] = {
        extraKeyLabelY, extraKeyLabelZ, extraKeyLabelC, extraKeyLabelD, extraKeyLabelT,
        extraKeyLabelV, extraKeyLabelF, extraKeyLabelG, extraKeyLabelX, extraKeyLabelB};
    for (std::size_t i = 0; i < SkillCount; ++i) {
        const Skill &s = skill(extraLabelOrder[i]);
        // The selector only ever reports 0, 1 or 2; anything else reads as
        // "no extra keys", as the macros treat it.
        const int column = (index == 0 || index == 1) ? index : 2;
        labels[i]->setText(QString::fromUtf8(s.labels[column]));
    }
}

void MainWindow::startEvent()
{
    if (started) {
        close();
        return;
    }
    started = 1;
    startButton->setText(QStringLiteral("关闭程序"));
    for (const Skill &s : skills) {
        auto *shortcut = new QxtGlobalShortcut(
            QKeySequence(QStringLiteral("Ctrl+") + QLatin1Char(s.letter)), this);
        const QByteArray slot = QByteArray("1velk") + s.letter + "()";
        connect(shortcut, SIGNAL(activated()), this, slot.constData());
    }
}

void MainWindow::velkD() { playSkill(skill('D'), buildType, keyinput::backend()); }
void MainWindow::velkX() { playSkill(skill('X'), buildType, keyinput::backend()); }
void MainWindow::velkC() { playSkill(skill('C'), buildType, keyinput::backend()); }
void MainWindow::velkY() { playSkill(skill('Y'), buildType, keyinput::backend()); }
void MainWindow::velkF() { playSkill(skill('F'), buildType, keyinput::backend()); }
void MainWindow::velkB() { playSkill(skill('B'), buildType, keyinput::backend()); }
void MainWindow::velkZ() { playSkill(skill('Z'), buildType, keyinput::backend()); }
void MainWindow::velkG() { playSkill(skill('G'), buildType, keyinput::backend()); }
void MainWindow::velkT() { playSkill(skill('T'), buildType, keyinput::backend()); }
void MainWindow::velkV() { playSkill(skill('V'), buildType, keyinput::backend()); }

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    // pos() is localPos() rounded with qRound, halves going up.
    if (event->button() != Qt::LeftButton || !inTitleStrip(event->x(), event->y()))
        return;
    dragOrigin = event->pos();
    event->accept();
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        return;
    if (!inTitleStrip(event->x(), event->y()))
        return;
    // The screen position (globalPos(): screenPos() rounded as pos() is) less
    // the pressed point. Not x() plus the local position: X11 takes a motion's
    // local position against where the window was when the motion was made,
    // while x() already answers a move that may not have landed by then, so
    // the sum would count that move twice.
    move(event->globalPos() - dragOrigin);
    event->accept();
}
