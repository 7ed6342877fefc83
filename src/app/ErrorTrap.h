#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace trimora {

class Dialogs;

/// The support address that every "Application Error" box names.
inline const QString SupportAddress = QStringLiteral("support@trimora.app");

/// The text of the "Application Error" box, exactly as the user sees it.
QString applicationErrorText(const QString &description, const QString &location, int line);

/// The error trap of a handler: each numbered step runs under it; a failing step is reported in the
/// "Application Error" box and the handler goes on with its next step, undoing nothing.
class ErrorTrap
{
public:
    ErrorTrap(Dialogs &dialogs, QWidget *parent, QString location);

    /// Runs one step. Returns false when it failed (after the report), true otherwise.
    bool step(int line, const std::function<void()> &action);

    /// Reports an error found outside a step, as if the step of `line` had raised it.
    void report(int line, const QString &description);

    const QString &location() const { return m_location; }

private:
    Dialogs &m_dialogs;
    QWidget *m_parent;
    QString m_location;
};

} // namespace trimora
