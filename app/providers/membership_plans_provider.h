#pragma once

#include "toolkit/change_notifier.h"

// Registered beside the other shared state objects; holds nothing that a screen reads.
class MembershipPlansProvider : public toolkit::ChangeNotifier
{
    Q_OBJECT
public:
    explicit MembershipPlansProvider(QObject *parent = nullptr);
};
