#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

namespace platform {

// What a finished child process left: its exit code and both outputs, decoded as UTF-8 (the
// system's code page on Windows).
struct ProcessOutcome
{
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs a program as a child process and awaits its end on the event loop. The program and its
// arguments go to the system as they are, with no shell between, so an argument can never turn
// into a second command.
//
// The process's runner is a QProcess one; tests put a recording double in its place. UI thread.
class ProcessRunner
{
public:
    // How long one run may take before it is killed and counted as failed.
    static constexpr std::chrono::milliseconds kTimeout{60000};

    virtual ~ProcessRunner() = default;

    // Throws PlatformException: "start_failed" when the program cannot be started (not found,
    // not executable), "timed_out" after kTimeout, "crashed" when it ended by a signal or crash.
    // A program that ran and failed answers normally, with its exit code.
    virtual QCoro::Task<ProcessOutcome> run(QString program, QStringList arguments) = 0;

    // The process's runner: the one installed with setInstance(), else the QProcess one.
    static ProcessRunner *instance();
    // Tests: the caller keeps ownership; null restores the QProcess runner.
    static void setInstance(ProcessRunner *runner);
};

// The runner over QProcess.
class SystemProcessRunner : public ProcessRunner
{
public:
    QCoro::Task<ProcessOutcome> run(QString program, QStringList arguments) override;
};

} // namespace platform
