#pragma once

#include "wallet/virtual_card.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

// Passes commands on to a virtual card and records, on the vpcd bridge's thread, when each tap
// began (the applet select) on a clock shared with the test.
class RecordingCard : public virtual_wallet::VirtualCard
{
public:
    RecordingCard(std::shared_ptr<virtual_wallet::VirtualCard> inner, const QElapsedTimer &clock)
        : _inner(std::move(inner))
        , _clock(clock)
    {
    }

    QByteArray answer(QByteArrayView command) override
    {
        if (isSelect(command)) {
            QMutexLocker lock(&_mutex);
            _taps.append(_clock.elapsed());
        }
        return _inner->answer(command);
    }

    QList<qint64> taps() const
    {
        QMutexLocker lock(&_mutex);
        return _taps;
    }

private:
    std::shared_ptr<virtual_wallet::VirtualCard> _inner;
    const QElapsedTimer &_clock;
    mutable QMutex _mutex;
    QList<qint64> _taps;
};
