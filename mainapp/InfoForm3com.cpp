/*
 * Extends the info dialog with three memo pages, added in the constructor so that their tabs
 * follow General. FormShow fills General through the base first, then fills each page with the
 * whole reply of one ATi command. The destructor clears the global pointer only while it still
 * points to this form.
 */
#include "mainapp/InfoForm3com.h"

#include <QPlainTextEdit>

#include "mainapp/DialogKit.h"
#include "mainapp/Globals.h"

TFormInfo3com::TFormInfo3com(QWidget* Owner) : TInfoForm(Owner, "FormInfo3com", "InfoForm3com") {
    ModemProductInfo = AddMemoPage("TabSheetProductInfo", "Product Info", "ModemProductInfo");
    ModemLastConnection = AddMemoPage("TabSheetLastConnection", "Last Connection", "ModemLastConnection");
    ModemRegister = AddMemoPage("TabSheetModemRegisters", "Modem Registers", "ModemRegister");
}

TFormInfo3com::~TFormInfo3com() {
    if (FormInfo3com == this) FormInfo3com = nullptr;
}

void TFormInfo3com::FormShow() {
    TInfoForm::FormShow();
    ModemProductInfo->setPlainText(dialogkit::Lines(Reply("ATi7", "Get product info")));
    ModemLastConnection->setPlainText(dialogkit::Lines(Reply("ATi6", "Get last connection info: ati6")));
    ModemRegister->setPlainText(dialogkit::Lines(Reply("ATi4", "Get last connection info")));
}
