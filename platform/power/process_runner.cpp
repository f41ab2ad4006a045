/*
 * Runs child processes behind a replaceable runner. instance() returns the installed runner or a
 * static SystemProcessRunner. SystemProcessRunner::run() starts a QProcess and awaits its state
 * changes against a deadline. It then turns the end into a ProcessOutcome or a PlatformException.
 */
#include "platform/power/process_runner.h"

#include "platform/platform_exception.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>

#include <QCoro/QCoroSignal>

#include <memory>

namespace platform {

namespace {

ProcessRunner *&installedRunner()
{
    // A plain pointer with no ownership; setInstance(nullptr) makes instance() fall back to the
    // system runner.
    static ProcessRunner *runner = nullptr;
    return runner;
}

} // namespace

ProcessRunner *ProcessRunner::instance()
{
    static SystemProcessRunner system;
    ProcessRunner *runner = installedRunner();
    return runner ? runner : &system;
}

void ProcessRunner::setInstance(ProcessRunner *runner)
{
    installedRunner() = runner;
}

QCoro::Task<ProcessOutcome> SystemProcessRunner::run(QString program, QStringList arguments)
{
    // Owned here for the whole run; a run that timed out kills it before it goes.
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QIODevice::ReadOnly);
    // A program that cannot be started goes from Starting straight to NotRunning without ever
    // emitting started or finished, so the run follows the state instead.
    const QDeadlineTimer deadline(kTimeout);
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // At least 1 ms, so every wait stays bounded and positive as the deadline runs out. After
        // each wake, by signal or by timeout, the loop checks the state again.
        const auto left = std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime()));
        auto changing = qCoro(process.get(), &QProcess::stateChanged, left);
        co_await std::move(changing);
    }
    if (process->state() != QProcess::NotRunning) {
        // The process is killed and given up to a second to end before the throw. The kTimeout of
        // 60000 ms reads as 60 s in the message.
        process->kill();
        process->waitForFinished(1000);
        throw PlatformException(
            QStringLiteral("timed_out"),
            QStringLiteral("%1 did not end within %2 s").arg(program).arg(kTimeout.count() / 1000));
    }
    // Checked before the exit status, because a program that never started also ends NotRunning.
    if (process->error() == QProcess::FailedToStart) {
        throw PlatformException(
            QStringLiteral("start_failed"),
            QStringLiteral("Cannot start %1: %2").arg(program, process->errorString()));
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        throw PlatformException(
            QStringLiteral("crashed"),
            QStringLiteral("%1 ended abnormally: %2").arg(program, process->errorString()));
    }
    ProcessOutcome outcome;
    outcome.exitCode = process->exitCode();
    // Both outputs are read whole, and only after the process has ended.
    outcome.standardOutput = QString::fromLocal8Bit(process->readAllStandardOutput());
    outcome.standardError = QString::fromLocal8Bit(process->readAllStandardError());
    co_return outcome;
}

} // namespace platform
