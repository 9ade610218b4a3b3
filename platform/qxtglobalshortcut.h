// A system-wide hotkey: registered when constructed, released when destroyed,
// activated() once for every notification of the combination.
#pragma once

#include <QKeySequence>
#include <QObject>

class QxtGlobalShortcut : public QObject
{
    Q_OBJECT

public:
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    QKeySequence shortcut() const;
    // Whether the system granted the combination to us.
    bool isRegistered() const;

Q_SIGNALS:
    void activated();

private:
    friend class QxtGlobalShortcutPrivate;

    QKeySequence m_shortcut;
    bool m_hasKey = false;
    // The native combination as last taken, released as such.
    quint32 m_nativeCode = 0;
    quint32 m_nativeMods = 0;
    bool m_registered = false;
};
