#pragma once
// The theme registry of a test starts afresh from the bundle's: a user data folder of
// its own while the scope lasts.

#include "model/theme.h"

#include "support/testenv.h"

namespace bw::test {

class FreshThemes
{
public:
    FreshThemes() : m_previous(qEnvironmentVariable("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", makeTempFolder(QStringLiteral("theme-home")).toUtf8());
        BWTheme::clearAllThems();
    }
    ~FreshThemes()
    {
        BWTheme::clearAllThems();
        qputenv("XDG_DATA_HOME", m_previous.toUtf8());
    }
    FreshThemes(const FreshThemes &) = delete;
    FreshThemes &operator=(const FreshThemes &) = delete;

private:
    QString m_previous;
};

} // namespace bw::test
