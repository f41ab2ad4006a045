#pragma once

#include <QObject>
#include <QString>

class MemberDesk;
class MemberDetailsScreen;

// The member details page against the seeded backend: the status rule, arrivals, template
// names, the information card, the validity, unfreeze and delete actions, an unknown member and
// a page closed while it loads.
class TestMemberDetails : public QObject
{
    Q_OBJECT
public:
    explicit TestMemberDetails(MemberDesk &desk)
        : _desk(desk)
    {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void statusTable_data();
    void statusTable();
    void arrivals_data();
    void arrivals();
    void templateNames();
    void information_data();
    void information();
    void birthdays();
    void validity_data();
    void validity();
    void unfreeze();
    void deleteMember();
    void passDialogs();
    void editReloads();
    void longNameIsCut();
    void unknownMember_data();
    void unknownMember();
    void closedWhileLoading();
    void screenshots_data();
    void screenshots();

private:
    // The page for memberId inside the window, once it has read everything.
    MemberDetailsScreen *open(const QString &memberId);
    QString newMember(QVariantMap data = {});

    MemberDesk &_desk;
    int _members = 0;
};
