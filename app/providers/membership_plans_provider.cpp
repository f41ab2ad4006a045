/*
 * Shared-state object that holds nothing of its own yet.
 */
#include "providers/membership_plans_provider.h"

MembershipPlansProvider::MembershipPlansProvider(QObject *parent)
    : toolkit::ChangeNotifier(parent)
{}
