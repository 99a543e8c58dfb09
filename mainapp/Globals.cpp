/*
 * Defines the program-wide pointers, each null until set elsewhere, and the single options object,
 * which starts with the defaults written in TPellowOptions.
 */
#include "mainapp/Globals.h"

TFormMain* FormMain = nullptr;
TCommClass* CommObject = nullptr;
TModemClass* ModemObject = nullptr;
LanguageClass* Lang = nullptr;
TFormAboutPellow* FormAboutPellow = nullptr;
TFormPellowSettings* FormPellowSettings = nullptr;
TForm3ComMsgSettings* Form3ComMsgSettings = nullptr;
TFormInfo3com* FormInfo3com = nullptr;
TFormElsaMLOfficeSettings* FormElsaMLOfficeSettings = nullptr;
TFormInfoElsa* FormInfoElsa = nullptr;
TFormWork* FormWork = nullptr;
TFormPlayingMessage* FormPlayingMessage = nullptr;
TPellowOptions PellowOptions;
