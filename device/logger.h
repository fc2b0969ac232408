#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QFile;

/// The one log writer: every entry is stamped "yyyy.MM.dd. hh:mm:ss " and goes
/// to the log pane and to the end of the log file (UTF-8, one entry per line).
///
/// The pane is any object with an appendPlainText(QString) slot, normally the
/// window's QPlainTextEdit; it is reached through the meta-object system so
/// that this class stays free of widget code. A pane that also has a
/// repaint() slot (a widget) is repainted after each entry, because the
/// requests that busy-wait (device information, the firmware update) keep the
/// event loop from painting it.
class Logger : public QObject
{
    Q_OBJECT
public:
    /// Files larger than this many bytes are restarted when the logger opens them.
    static constexpr qint64 MaxFileSize = 2000000;

    /// @param fileName log file relative to the working directory; empty: pane only.
    /// @param pane     log pane (not owned); may be null.
    Logger(QObject *parent, const QString &fileName, QObject *pane);
    ~Logger() override;

public slots:
    /// Logs one entry: stamps it, appends it to the file (flushed at once) and to the pane.
    void write(QString value);

private:
    QFile *file = nullptr;
    QPointer<QObject> pane;
    bool timeStamps = true;
    bool paneRepaints = false;
};
