#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class SimBoard;
class SimClock;

/// The simulated boards the window and the command-line tool offer with
/// `--simulate[=BOARD]`, made in one place so that both programs show the same board.
namespace DemoBoard {

enum class Kind {
    Current,  ///< "current": application up to date, motor power on; what a plain --simulate gives
    Outdated, ///< "outdated": an application one version older than the carried firmware
};

/// The option's name, "simulate".
QString optionName();
/// The value name of the option, "board", and its help text.
QString valueName();
QString optionDescription();

/// The board named @p name ("current" or "outdated"); nothing for any other name.
std::optional<Kind> fromName(const QString &name);

/// QCommandLineParser knows no optional values: a bare "--simulate" (one not
/// followed by a board name) becomes "--simulate=current". A board name
/// after it ("--simulate outdated") stays its value.
QStringList withSimulateValue(const QStringList &arguments);

/// A new, plugged-in demo board of @p kind on @p clock (real time when null).
std::shared_ptr<SimBoard> make(Kind kind, std::shared_ptr<SimClock> clock = nullptr);

} // namespace DemoBoard
