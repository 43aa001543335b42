// The window's own words (captions, the check box, error messages, what a
// screen reader is told) in the user's language, where the program has a
// translation for it; English otherwise, exactly as written in the sources.
#pragma once

#include <QLocale>

namespace brv {

// Installs the program's translation for `locale`'s languages, in their order
// of preference, in place of the one installed before; with none for any of
// them (English, the C locale), the words stay English. True when one was
// installed.
bool InstallTranslation(const QLocale& locale = QLocale::system());

}  // namespace brv
