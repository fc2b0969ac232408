#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class SimBoard;
class SimHidBackend;
class ZerodeDRV;

/// The program's command line and its demo mode. Without options the program
/// searches USB for a real board. `--simulate` attaches one simulated board
/// whose application is up to date, with motor power on; `--simulate=outdated`
/// one whose application is older than the carried firmware, to show the
/// update cycle. `--log-in-data-folder` is accepted here and acted on by
/// RunFiles::chooseLogLocation(). `--help` lists the options and ends the program.
///
/// main() keeps the object until the event loop has ended: the link uses its
/// simulated backend for as long as the program runs.
class DemoMode
{
public:
    enum class Board { None, Current, Outdated };

    DemoMode();
    ~DemoMode();

    /// Parses the program's arguments (program name first). `--help` prints the
    /// help and ends the process; an unknown option or board name returns false
    /// with errorText() set and no board chosen.
    bool parse(const QStringList &arguments);
    QString errorText() const { return error; }
    /// The options as `--help` prints them.
    QString helpText() const;

    /// The board the command line asked for.
    Board board() const { return choice; }

    /// With a simulated board chosen: creates it, plugs it into a simulated HID
    /// backend and gives that backend to @p link, which must not be connected.
    /// Without one it does nothing and the link keeps the platform's hidapi.
    void attach(ZerodeDRV &link);
    /// The simulated board, once attached; null otherwise.
    SimBoard *simulatedBoard() const { return simBoard.get(); }
    SimHidBackend *simulatedBackend() const { return backend.get(); }

private:
    Board choice = Board::None;
    QString error;
    std::unique_ptr<SimHidBackend> backend;
    std::shared_ptr<SimBoard> simBoard;
};
