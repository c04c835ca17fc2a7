// Qt's own texts (the print dialog, a field's context menu, the standard
// buttons of message boxes) in Turkish, as the operator's texts are.
#pragma once

#include <QString>

namespace velmora {

// Loads Qt's Turkish translation (qtbase_tr from Qt's translations folder)
// into the running application. Returns the file loaded, or an empty text
// (with a warning on standard error) when it is not installed.
QString installQtTranslation();

} // namespace velmora
