#pragma once
#include <QLibrary>
#include <QString>

namespace brv {

// The address of `symbol` in one of our modules, loaded into `library` on
// the first call, or nullptr with the reason in *why. A module is looked for
// beside the program, then in the module folder of an installed program.
QFunctionPointer ModuleSymbol(QLibrary& library, const char* fileName, const char* symbol, QString* why);

}  // namespace brv
