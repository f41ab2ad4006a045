/*
 * Turns a template's enrolment form into input widgets. loadFormFieldsForTemplate fetches
 * templates/<id> from Firestore and passes its data to formFieldsFromTemplateData, which accepts
 * the form as JSON text or a map and returns its "fields" list. buildFormFields makes one labelled
 * column per field and binds each input both ways to the TextController registered under the
 * field's id. validateAll later runs the validators of the visible text boxes inside the form.
 * Reading failures end in an empty list and a log line, not an exception.
 */
#include "utils/form_builder.h"

#include "l10n/app_localizations.h"
#include "platform/firestore/document_reference.h"
#include "platform/firestore/document_snapshot.h"
#include "platform/firestore/firestore.h"
#include "toolkit/text_box.h"
#include "utils/map_values.h"
#include "utils/text_controller.h"
#include "widgets/phone_input.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace {

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// The text form of a present value; null and absent give a null text.
using MapValues::textOf;

// QDebug's QVariant output names the type as well as the value, so skipped entries can be
// recognised in the warnings.
QString describe(const QVariant &value)
{
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

} // namespace

QVariantList FormBuilder::formFieldsFromTemplateData(bool exists, const QVariantMap &data)
{
    try {
        const QString key = QStringLiteral("enrollForm");
        // A missing document, empty data or no "enrollForm" key gives an empty list without a
        // warning.
        if (!exists || data.isEmpty() || !data.contains(key))
            return {};
        const QVariant form = data.value(key);
        QVariantMap formMap;
        if (form.typeId() == QMetaType::QString) {
            QJsonParseError error;
            const QJsonDocument document =
                QJsonDocument::fromJson(form.toString().toUtf8(), &error);
            // A JSON array or scalar parses without error but is not an object, so it is reported
            // separately.
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                qWarning().noquote() << "Error parsing enrollForm JSON:"
                                     << (error.error != QJsonParseError::NoError
                                             ? error.errorString()
                                             : QStringLiteral("not a JSON object"));
                return {};
            }
            formMap = document.object().toVariantMap();
        } else if (isMap(form)) {
            formMap = form.toMap();
        } else {
            // Neither text nor map, such as a number: empty, with no warning.
            return {};
        }
        const QString fieldsKey = QStringLiteral("fields");
        if (!formMap.contains(fieldsKey))
            return {};
        const QVariant fields = formMap.value(fieldsKey);
        // A "fields" that is not a list throws into the catch below, so it is logged like other
        // load errors and yields an empty list.
        if (fields.typeId() != QMetaType::QVariantList)
            throw std::runtime_error("\"fields\" is not a list");
        return fields.toList();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error loading template form:" << e.what();
        return {};
    }
}

// templateId is taken by value so that the coroutine frame keeps its own copy across the co_await.
QCoro::Task<QVariantList> FormBuilder::loadFormFieldsForTemplate(QString templateId)
{
    try {
        const platform::DocumentReference reference =
            platform::Firestore::instance()->doc(QStringLiteral("templates/") + templateId);
        const platform::DocumentSnapshot snapshot = co_await reference.get();
        co_return formFieldsFromTemplateData(snapshot.exists(), snapshot.data());
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error loading template form:" << e.what();
    }
    co_return QVariantList();
}

QList<QWidget *> FormBuilder::buildFormFields(const QVariantList &fields,
                                              const QHash<QString, TextController *> &controllers,
                                              const QWidget *context, bool isEditMode)
{
    const AppLocalizations *l10n = context ? AppLocalizations::of(context) : nullptr;
    const auto localized = [l10n](const char *english) {
        return l10n ? l10n->text(english) : QString::fromUtf8(english);
    };
    QList<QWidget *> built;
    for (const QVariant &entry : fields) {
        if (!isMap(entry)) {
            qWarning().noquote() << "Warning: Skipping invalid field:" << describe(entry);
            continue;
        }
        const QVariantMap field = entry.toMap();
        const QString id = textOf(field, "id");
        QString label = textOf(field, "label");
        // textOf gives a null text for an absent or null value, so only those take the default
        // label.
        if (label.isNull())
            label = localized(QT_TRANSLATE_NOOP("Kivora", "Unnamed Field"));
        QString type = textOf(field, "type");
        if (type.isNull())
            type = QStringLiteral("text");
        const QString placeholder = textOf(field, "placeholder");
        const QVariant requiredValue = field.value(QStringLiteral("required"));
        // Only a real boolean true makes a field required; "true" as text or 1 as a number do not.
        const bool required = requiredValue.typeId() == QMetaType::Bool && requiredValue.toBool();
        TextController *controller = controllers.value(id);
        // An empty id is rejected even if a controller is registered under the empty key.
        if (id.isEmpty() || !controller) {
            qWarning().noquote() << "Warning: Field missing ID or controller:" << describe(entry);
            continue;
        }

        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 16);
        layout->setSpacing(8);
        layout->addWidget(new QLabel(required ? label + QStringLiteral(" *") : label, column));

        const QString lowerType = type.toLower();
        const bool phone = lowerType == QLatin1String("tel");
        // For example, label "Phone" gives "Phone is required"; the leading space is part of the
        // translated text.
        const QString requiredMessage =
            label + localized(QT_TRANSLATE_NOOP("Kivora", " is required"));
        if (phone && !isEditMode) {
            // The full number (code and number) goes into the controller on every change.
            QPointer<TextController> target(controller);
            toolkit::TextBox::Validator validator;
            if (required) {
                validator = [requiredMessage](const QString &value) {
                    return value.trimmed().isEmpty() ? requiredMessage : QString();
                };
            }
            auto *input = new PhoneInput(
                controller->text(), QStringLiteral("+385"),
                [target](const QString &fullNumber, const QString &) {
                    if (target)
                        target->setText(fullNumber);
                },
                false, std::move(validator), column);
            layout->addWidget(input);
            built.append(column);
            continue;
        }
        auto *box = new toolkit::TextBox(column);
        box->setText(controller->text());
        box->setPlaceholderText(placeholder);
        QFont font = box->lineEdit()->font();
        font.setPixelSize(14);
        box->lineEdit()->setFont(font);
        // In edit mode a "tel" field reaches this point and only gets the dialable keyboard.
        if (phone)
            box->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (lowerType == QLatin1String("email"))
            box->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        if (required) {
            box->setValidator([requiredMessage](const QString &value) {
                // Not trimmed, unlike the phone check: a value of only spaces passes.
                return value.isEmpty() ? requiredMessage : QString();
            });
        }
        box->setValidationMode(toolkit::ValidationMode::OnUserInteraction);
        // Two-way binding. Each connection names a context object, so it is dropped once either
        // the box or the controller is destroyed.
        QObject::connect(box, &toolkit::TextBox::textChanged, controller,
                         [controller](const QString &text) { controller->setText(text); });
        QObject::connect(controller, &TextController::textChanged, box, [box](const QString &text) {
            // Breaks the echo: typing sets the controller, whose textChanged brings back the same
            // text, and this comparison stops it before setText reaches the box again.
            if (box->text() != text)
                box->setText(text);
        });
        layout->addWidget(box);
        built.append(column);
    }
    return built;
}

bool FormBuilder::validateAll(const QWidget *form)
{
    if (!form)
        return true;
    bool valid = true;
    // Every box is validated, so that each shows its error, not only the first.
    for (toolkit::TextBox *box : form->findChildren<toolkit::TextBox *>()) {
        // isVisibleTo judges visibility relative to form, so boxes hidden inside it are skipped
        // even while the form itself is not shown yet; the loop never stops early.
        if (box->isVisibleTo(form) && !box->validate())
            valid = false;
    }
    return valid;
}
