/*
 * The frameless main window of the key remapper. getChooseType stores the chosen build and
 * rewrites the ten extra-key labels. The first click on the start button registers a Ctrl+letter
 * global shortcut for each skill, and the second click closes the window. Each velk slot plays its
 * skill's keys with the stored build. The window is dragged by its title strip.
 */
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>

class QLabel;
class QMouseEvent;
class QPushButton;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void getChooseType(int index);
    void startEvent();
    void velkD();
    void velkX();
    void velkC();
    void velkY();
    void velkF();
    void velkB();
    void velkZ();
    void velkG();
    void velkT();
    void velkV();

private:
    void createSkillRow(const QString &name, const QString &iconFile, int x, int y);
    QLabel *createExtraKeyLabel(int y, const QString &text);

    // Lets the tests read the state that has no accessor.
    friend struct MainWindowInspector;

    // Index from the selector, starting at 0; every velk slot passes it to playSkill.
    int buildType;
    // Local point of the last left press in the title strip; each move places the window at the
    // cursor's screen position less this point.
    QPoint dragOrigin;
    QPushButton *startButton = nullptr;
    QLabel *extraKeyLabelY = nullptr;
    QLabel *extraKeyLabelZ = nullptr;
    QLabel *extraKeyLabelC = nullptr;
    QLabel *extraKeyLabelD = nullptr;
    QLabel *extraKeyLabelT = nullptr;
    QLabel *extraKeyLabelV = nullptr;
    QLabel *extraKeyLabelF = nullptr;
    QLabel *extraKeyLabelG = nullptr;
    QLabel *extraKeyLabelX = nullptr;
    QLabel *extraKeyLabelB = nullptr;
    int started;
};
