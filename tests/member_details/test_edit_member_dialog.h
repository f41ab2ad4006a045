#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class EditMemberDialog;
class MemberDesk;

// The edit member dialog against the seeded backend: the form's classification, the boxes and
// their validators, the values written (only the edited keys, birthdays, a key with a dot), the
// failed loads, and screenshots.
class TestEditMemberDialog : public QObject
{
    Q_OBJECT
public:
    explicit TestEditMemberDialog(MemberDesk &desk)
        : _desk(desk)
    {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void classification();
    void email_data();
    void email();
    void birthdays_data();
    void birthdays();
    void failedLoads_data();
    void failedLoads();
    void otherDeskChangeSurvives();
    void keyWithDot();
    void reloadWhileLoading();
    void screenshots_data();
    void screenshots();

private:
    QString newMember(QVariantMap data);
    // The dialog for members/<id>, once its form is loaded.
    EditMemberDialog *open(const QString &memberId);
    // Presses "Save Changes" and waits until the dialog closed or showed a failure.
    bool save(EditMemberDialog *dialog);

    MemberDesk &_desk;
    int _members = 0;
    int _updates = 0;
    QVariantMap _updated;
};
