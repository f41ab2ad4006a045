#pragma once

#include <QString>

class QWidget;

namespace toolkit::gallery {

// Builders of the gallery's sections: each returns a new card (no parent) holding one family of
// controls with sample content.
QWidget *buttonsSection();
QWidget *progressSection();
QWidget *infoBarSection();
QWidget *inputsSection();
QWidget *choicesSection();
QWidget *tagsSection();
QWidget *pageSection();
QWidget *tableSection();
QWidget *emptyStateSection();
QWidget *chartSection();

} // namespace toolkit::gallery
