#include "logger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTextStream>

Logger::Logger(QObject *parent, const QString &fileName, QObject *logPane)
    : QObject(parent), pane(logPane)
{
    paneRepaints = logPane && logPane->metaObject()->indexOfMethod("repaint()") >= 0;
    if (fileName.isEmpty())
        return;
    file = new QFile(fileName, this);
    if (QFileInfo(fileName).size() > MaxFileSize)
        QFile::remove(fileName); // if this fails the old file is simply appended to
    // An unopenable file is not an error here: entries then reach the pane only.
    file->open(QIODevice::Append | QIODevice::Text);
}

Logger::~Logger()
{
    if (file)
        file->close();
}

void Logger::write(QString value)
{
    QString text = value;
    if (timeStamps)
        text.prepend(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd. hh:mm:ss ")));
    if (file && file->isOpen()) {
        QTextStream stream(file);
        stream.setCodec("UTF-8");
        stream << text << '\n';
        stream.flush();
    }
    if (pane && !QMetaObject::invokeMethod(pane, "appendPlainText", Qt::DirectConnection, Q_ARG(QString, text))) {
        qWarning("Logger: the log pane has no appendPlainText(QString) slot; entries go to the file only.");
        pane = nullptr;
    }
    // Nothing is painted while the pane is hidden.
    if (pane && paneRepaints)
        QMetaObject::invokeMethod(pane, "repaint", Qt::DirectConnection);
}
