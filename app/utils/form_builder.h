#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

class QWidget;
class TextController;

// The enrolment form of a template ("enrollForm": a JSON text or a map holding "fields") and the
// input controls of its fields.
class FormBuilder
{
public:
    // The fields of the template's enrolment form, read from templates/<templateId>; an empty
    // list when the template, the form or its fields are missing or unreadable. Never throws.
    static QCoro::Task<QVariantList> loadFormFieldsForTemplate(QString templateId);

    // The fields of a template document's data (exists false: a missing document). Never throws.
    static QVariantList formFieldsFromTemplateData(bool exists, const QVariantMap &data);

    // One control per usable field, in field order: a column of the label line (" *" after the
    // label of a required field) above a text box bound to the controller under the field's id.
    // Fields that are not maps, have no id or no controller are skipped with a warning. A "tel"
    // field (any letter case) is a PhoneInput with "+385" outside edit mode, which writes the
    // full number into the controller on every change; in edit mode a text box with the
    // telephone keyboard. An "email" field gets the e-mail keyboard. A required field rejects an
    // empty value with the label and " is required" (the PhoneInput: a number that is blank
    // after trimming). Texts follow context's language. The widgets have no parent: the caller
    // takes them.
    static QList<QWidget *> buildFormFields(const QVariantList &fields,
                                            const QHash<QString, TextController *> &controllers,
                                            const QWidget *context, bool isEditMode = false);

    // The form's submit check: validates every text box inside form that is not hidden
    // (those of phone inputs included), so that each shows its error; true when all are valid.
    // A null form is valid.
    static bool validateAll(const QWidget *form);
};
