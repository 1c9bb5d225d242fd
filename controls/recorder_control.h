#pragma once
// The wave recorder control: a device type, a file name, string commands carried out at once,
// two flags, the length and position in milliseconds, and a status notification about once a
// second while a file is open. A command that fails raises nothing and leaves the device as it
// was.
#include <QObject>
#include <QString>

class RecorderControl : public QObject {
    Q_OBJECT
public:
    explicit RecorderControl(QObject* parent = nullptr) : QObject(parent) {}
    QString DeviceType;
    QString FileName;
    bool Flag25 = true;  // commands never wait for their end
    bool Flag52 = true;  // nothing depends on it
    virtual void setCommand(const QString& command) { lastCommand_ = command; }
    virtual long Length() const { return 0; }
    virtual long Position() const { return 0; }
    QString lastCommand() const { return lastCommand_; }

signals:
    void StatusUpdate();

private:
    QString lastCommand_;
};
