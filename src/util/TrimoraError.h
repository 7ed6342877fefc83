#pragma once

#include <QString>

#include <stdexcept>

namespace trimora {

/// An error raised to the caller's error trap. Its description is what the "Application Error" box shows.
class TrimoraError : public std::runtime_error
{
public:
    explicit TrimoraError(const QString &description)
        : std::runtime_error(description.toStdString()),
          m_description(description)
    {}
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

} // namespace trimora
