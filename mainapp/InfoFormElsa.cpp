/*
 * The base info dialog under the name FormInfoElsa and the key InfoFormElsa; the destructor clears
 * the global only while it points here.
 */
#include "mainapp/InfoFormElsa.h"

#include "mainapp/Globals.h"

TFormInfoElsa::TFormInfoElsa(QWidget* Owner) : TInfoForm(Owner, "FormInfoElsa", "InfoFormElsa") {}

TFormInfoElsa::~TFormInfoElsa() {
    if (FormInfoElsa == this) FormInfoElsa = nullptr;
}
