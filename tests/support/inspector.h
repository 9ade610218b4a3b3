// Read access to MainWindow's private state for the tests.
#pragma once

#include "mainwindow.h"

#include <QLabel>
#include <QPushButton>

// Static accessors that hand the tests MainWindow's private members, as values or as the stored
// widget pointers; the struct keeps no state of its own.
struct MainWindowInspector
{
    static int buildType(const MainWindow &w) { return w.buildType; }
    static QPoint dragOrigin(const MainWindow &w) { return w.dragOrigin; }
    static int started(const MainWindow &w) { return w.started; }
    static QPushButton *startButton(const MainWindow &w) { return w.startButton; }
    // Only the ten letters Y, Z, C, D, T, V, F, G, X and B map to a label; any other character,
    // lowercase included, yields nullptr.
    static QLabel *extraKeyLabel(const MainWindow &w, char letter)
    {
        switch (letter) {
        case 'Y': return w.extraKeyLabelY;
        case 'Z': return w.extraKeyLabelZ;
        case 'C': return w.extraKeyLabelC;
        case 'D': return w.extraKeyLabelD;
        case 'T': return w.extraKeyLabelT;
        case 'V': return w.extraKeyLabelV;
        case 'F': return w.extraKeyLabelF;
        case 'G': return w.extraKeyLabelG;
        case 'X': return w.extraKeyLabelX;
        case 'B': return w.extraKeyLabelB;
        }
        return nullptr;
    }
};
