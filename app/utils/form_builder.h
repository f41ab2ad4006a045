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
    // field gets the telephone keyboard, an "email" field the e-mail keyboard (either in any
    // letter case); a required field rejects an empty value with the label and " is required"
    // ("tel" outside edit mode: a value that is blank after trimming). Texts follow context's
    // language. The widgets have no parent: the caller takes them.
    static QList<QWidget *> buildFormFields(const QVariantList &fields,
                                            const QHash<QString, TextController *> &controllers,
                                            const QWidget *context, bool isEditMode = false);
};
