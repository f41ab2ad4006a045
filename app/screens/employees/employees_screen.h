#pragma once

#include "services/employee_row.h"

#include <QList>
#include <QWidget>

class EmployeeMembersSubscription;
class QStackedWidget;

namespace platform {
class Firestore;
}

namespace toolkit {
class EmptyState;
class PageHeader;
class RowTable;
} // namespace toolkit

// The page of "/employees": the account's employees, live, with whether each is checked in and
// where (the list follows the open work sessions as well as the members). A row goes to
// "/employees/<id>". Reads AppProviders::instance() for the account and the process's document
// store unless one is given. UI thread only.
class EmployeesScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Content { Loading, Empty, Table };

    // firestore null: platform::Firestore::instance().
    explicit EmployeesScreen(platform::Firestore *firestore = nullptr, QWidget *parent = nullptr);

    Content content() const;
    const QList<EmployeeRow> &employees() const { return _employees; }
    toolkit::RowTable *table() const { return _table; }
    // As a click on row `index`.
    void openRow(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _setupEmployeesListener(platform::Firestore *firestore);
    void _render();
    void _retranslate();

    QList<EmployeeRow> _employees;
    bool _loading = true;
    EmployeeMembersSubscription *_subscription = nullptr;

    toolkit::PageHeader *_header;
    QStackedWidget *_stack;
    QWidget *_loadingPage;
    toolkit::EmptyState *_emptyState;
    toolkit::RowTable *_table;
};
