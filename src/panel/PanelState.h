#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the floating panel shows: one group, the From-Dock picker of a group, or the new-group
// form with the apps gathered for it. Every change is announced just before it takes effect.
class PanelState : public QObject {
    Q_OBJECT

  public:
    struct Mode {
        enum class Kind { Group, FromDock, New };
        Kind kind = Kind::New;
        QString id; // empty for New

        static Mode group(const QString& id) { return {Kind::Group, id}; }
        static Mode fromDock(const QString& id) { return {Kind::FromDock, id}; }
        static Mode newGroup() { return {Kind::New, {}}; }

        // The key under which a close of this panel is remembered for the toggle: a group and
        // its picker share one.
        QString closeKey() const {
            return kind == Kind::New ? QStringLiteral("new") : QStringLiteral("g:") + id;
        }
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    explicit PanelState(QObject* parent = nullptr) : QObject(parent) {}

    const Mode& mode() const { return currentMode; }
    const QStringList& prefill() const { return apps; }

    void setMode(const Mode& mode) {
        Q_EMIT willChange();
        currentMode = mode;
    }
    void setPrefill(const QStringList& paths) {
        Q_EMIT willChange();
        apps = paths;
    }

  Q_SIGNALS:
    void willChange();

  private:
    Mode currentMode;
    QStringList apps;
};
