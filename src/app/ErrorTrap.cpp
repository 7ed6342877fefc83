/*
 * Runs a handler's work as numbered steps. Each step catches the program's own error type and any
 * standard exception, reports it in an "Application Error" box that names the handler's location
 * and the step number, and then lets the handler carry on. Any other thrown type passes through
 * uncaught.
 */
#include "ErrorTrap.h"

#include "Dialogs.h"

#include "util/TrimoraError.h"
#include <QCoreApplication>

#include <exception>
#include <utility>

namespace trimora {

QString applicationErrorText(const QString &description, const QString &location, int line)
{
    return description + QStringLiteral("\r\n") + location
           + QCoreApplication::translate("trimora::ErrorTrap", "at line ") + QString::number(line)
           + QStringLiteral("\r\r")
           + QCoreApplication::translate("trimora::ErrorTrap", "Please email screenshot of this message to ")
           + SupportAddress;
}

ErrorTrap::ErrorTrap(Dialogs &dialogs, QWidget *parent, QString location)
    : m_dialogs(dialogs),
      m_parent(parent),
      m_location(std::move(location))
{}

bool ErrorTrap::step(int line, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const TrimoraError &error) {
        report(line, error.description());
    } catch (const std::exception &error) {
        report(line, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void ErrorTrap::report(int line, const QString &description)
{
    m_dialogs.message(m_parent, QCoreApplication::translate("trimora::ErrorTrap", "Application Error"),
                      applicationErrorText(description, m_location, line), Dialogs::Icon::Exclamation);
}

} // namespace trimora
